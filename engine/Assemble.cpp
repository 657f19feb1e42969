/*
 * Fills a bare Engine in two ways. Both hand over the services first and then add the systems; the
 * order of adding is the order of the hooks within each phase and, reversed, the order of
 * destruction.
 */
#include "engine/Assemble.h"

#include "engine/audio/Audio.h"
#include "engine/net/HttpClient.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/UISystem.h"
#include "engine/null/NullBackend.h"

namespace engine {

Systems assemble(Engine& engine, Backend backend, const std::string& defaultFont) {
    // A null platform or clipboard leaves the null twin from Engine's constructor in place, so
    // engine.platform() still has an object to dereference.
    if (backend.platform) engine.setPlatform(std::move(backend.platform));
    if (backend.clipboard) engine.setClipboard(std::move(backend.clipboard));
    setUrlLauncher(std::move(backend.urlLauncher));
    engine.jobs().setPickup(backend.jobPickup);
    auto& physics = engine.addSystem(std::make_unique<Physics2D>());
    auto& audio = engine.addSystem(std::make_unique<AudioSystem>(std::move(backend.audio)));
    auto& ui = engine.addSystem(std::make_unique<UISystem>(defaultFont));
    auto& render = engine.addSystem(std::make_unique<RenderSystem>());
    // The client's pointer to the job queue stays valid because the engine destroys its queue
    // after its systems.
    auto& http = engine.addSystem(std::make_unique<net::HttpClient>(net::Limits{}, &engine.jobs()));
    return {physics, audio, ui, render, http};
}

// With no RenderSystem added, engine.system<RenderSystem>() returns nullptr here.
void assembleUndrawn(Engine& engine, const std::string& defaultFont) {
    Backend backend = nullBackend();
    engine.setPlatform(std::move(backend.platform));
    engine.setClipboard(std::move(backend.clipboard));
    setUrlLauncher(std::move(backend.urlLauncher));
    engine.addSystem(std::make_unique<Physics2D>());
    engine.addSystem(std::make_unique<AudioSystem>(std::move(backend.audio)));
    engine.addSystem(std::make_unique<UISystem>(defaultFont));
    engine.addSystem(std::make_unique<net::HttpClient>());
}

}  // namespace engine
