#pragma once
#include "engine/render/Material.h"
#include "engine/scene/Component.h"

namespace vantrel {

// Gives its object's renderer a private copy of its material with a chosen render queue; the
// shared material and everyone else using it keep theirs. The copy goes with this component.
class SetRenderQueue : public engine::ComponentT<SetRenderQueue> {
public:
    int32_t renderQueue = 3000;
    engine::MaterialPtr mMat;

    void start() override;
    void onDestroy() override { mMat.reset(); }
};

}  // namespace vantrel
