#pragma once
// Base of everything drawn in the world. Drawing order: render queue of the material, then
// sorting layer (by the layer list of the RenderSystem), then order in layer, then scene order.
#include <cstdint>
#include <string>

#include "engine/render/Material.h"
#include "engine/scene/Component.h"

namespace engine {

class Renderer : public Component {
public:
    Renderer();
    Renderer(const Renderer& o);

    std::string sortingLayerName = "Default";
    int sortingOrder = 0;
    bool enabled = true;

    const MaterialPtr& sharedMaterial() const { return material_; }
    void setSharedMaterial(MaterialPtr m) { material_ = std::move(m); }
    // This renderer's own material: made as a copy of the shared one on first call.
    Material& material();
    // Replaces this renderer's material with `m` (which it then owns or shares).
    void setMaterial(MaterialPtr m) { material_ = std::move(m); ownsMaterial_ = true; }
    int renderQueue() const { return material_ ? material_->renderQueue : 3000; }

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend class RenderSystem;
    MaterialPtr material_;
    bool ownsMaterial_ = false;
    bool live_ = false;                  // between onEnable and onDisable
    class RenderSystem* system_ = nullptr;  // the system this renderer is registered with
    uint32_t sceneIndex_ = 0;            // hierarchy position, refreshed every frame
};

}  // namespace engine
