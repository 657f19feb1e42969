#include "engine/render/Renderer.h"

#include "engine/render/RenderSystem.h"

namespace engine {

Renderer::Renderer() : material_(defaultSpriteMaterial()) {}

// A copy shares the original's material, as an instantiated object does; asking the copy for
// material() then gives it a private one.
Renderer::Renderer(const Renderer& o)
    : Component(o),
      sortingLayerName(o.sortingLayerName),
      sortingOrder(o.sortingOrder),
      enabled(o.enabled),
      material_(o.material_) {}

Material& Renderer::material() {
    if (!ownsMaterial_ || !material_) {
        auto copy = std::make_shared<Material>(material_ ? *material_ : Material{});
        copy->name += " (Instance)";
        material_ = std::move(copy);
        ownsMaterial_ = true;
    }
    return *material_;
}

void Renderer::onEnable() {
    live_ = true;
    if (RenderSystem* rs = RenderSystem::get()) rs->registerRenderer(this);
}

void Renderer::onDisable() {
    live_ = false;
    if (system_) system_->unregisterRenderer(this);
}

void Renderer::onDestroy() {
    live_ = false;
    if (system_) system_->unregisterRenderer(this);
}

}  // namespace engine
