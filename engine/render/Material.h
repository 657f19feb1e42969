#pragma once
// A material: what a renderer draws with. Only the render queue matters to drawing order here
// (lower queues draw first). Renderers share materials until one asks for its own copy.
#include <memory>
#include <string>

namespace engine {

struct Material {
    std::string name = "Sprites-Default";
    int renderQueue = 3000;
};

using MaterialPtr = std::shared_ptr<Material>;

// The material every renderer starts with.
MaterialPtr defaultSpriteMaterial();

}  // namespace engine
