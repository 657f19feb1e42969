/*
 * Builds one material on first use and shares it with every caller.
 */
#include "engine/render/Material.h"

namespace engine {

MaterialPtr defaultSpriteMaterial() {
    static const MaterialPtr shared = std::make_shared<Material>();
    return shared;
}

}  // namespace engine
