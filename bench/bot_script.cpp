// bot_script: lets the bot play a headless run with nothing drawn, as `vantrel --headless
// --no-render --autoplay` does, and prints its presses as a script for `vantrel --script`: the
// same run without the bot's look-ahead, to measure what a replay costs (bench/replay_cost.sh).
//
//   bot_script SEED FRAMES SETTINGS > presses.script
//
// A click is written as the full path of the object under the pointer; a press the script
// cannot say (a controller's button, a press beside every UI object) makes it fail with exit
// code 1.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/Assemble.h"
#include "engine/Engine.h"
#include "engine/ads/AdSdk.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/null/NullBackend.h"
#include "engine/platform/Prefs.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/UISystem.h"
#include "scenes/Assets.h"
#include "scenes/DesktopAds.h"
#include "scenes/GameScene.h"
#include "src/automation/AutoPlayer.h"
#include "src/core/Settings.h"
#include "src/game/GameContainer.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bot_script SEED FRAMES SETTINGS\n");
        return 2;
    }
    const unsigned long long seed = std::strtoull(argv[1], nullptr, 10);
    const long long frames = std::strtoll(argv[2], nullptr, 10);
    engine::Log::instance().setStderr(false);
    engine::Prefs::instance().openInMemory();
    engine::Random::global().seed(seed);
    auto& settings = vantrel::Settings::instance();
    settings.load(argv[3]);
    // The application's test ads: an interstitial after a death takes presses too.
    vantrel::useDesktopAds();

    int code = 0;
    {
        engine::Engine eng;
        engine::assemble(eng, engine::nullBackend(), vantrel::assets::fontPath()).render.setEnabled(false);
        vantrel::AutoPlayer bot;
        eng.addFrameHook([&](engine::Engine& e) {
            bot.beforeFrame(e);
            const engine::Input& in = e.input();
            const long long f = e.time().frameCount;
            if (in.keyDown(engine::Key::Space)) std::printf("%lld space\n", f);
            if (in.pointerDown()) {
                const engine::GameObject* hit = engine::UISystem::get()->hitTest(in.pointerDownPosition());
                if (hit) {
                    std::printf("%lld click %s\n", f, hit->path().c_str());
                } else {
                    std::fprintf(stderr, "bot_script: frame %lld: a press on no UI object has no script line\n", f);
                    code = 1;
                }
            }
            if (in.padButtonDown(engine::PadButton::South)) {
                std::fprintf(stderr, "bot_script: frame %lld: a controller's button has no script line\n", f);
                code = 1;
            }
        });
        vantrel::registerGameScene(eng);
        eng.loadScene(vantrel::kGameSceneName);
        eng.runFrames(frames);
        eng.quit();
        eng.scene().unload();
        engine::ads::setSdk(nullptr);
        vantrel::assets::clearCache();
        vantrel::GameContainer::player.reset();
    }
    return code;
}
