/*
 * Captures the screen area under a marker and writes it as a PNG: takeScreenShot() shows the
 * marker, waits for the frame to finish, has saveCapture() read, encode and write the pixels, then
 * hides the marker. captureArea() turns the marker's rectangle into whole pixels.
 */
#include "src/ui/ScreenshotNow.h"

#include <cfenv>
#include <cmath>
#include <stdexcept>

#include "engine/codec/Image.h"
#include "engine/platform/DataDir.h"
#include "engine/render/RenderSystem.h"

namespace vantrel {

ScreenshotNow::Area ScreenshotNow::captureArea(engine::Rect r, engine::Vec2 pos) {
    // nearbyint follows the current rounding mode, which is to-nearest-even by default.
    const int w = static_cast<int>(std::nearbyint(r.w));
    const int h = static_cast<int>(std::nearbyint(r.h));
    // The integer halving drops the odd pixel: a width of 101 at x 200 gives 200 - 50, so the area
    // starts at 150.
    const float startX = pos.x - static_cast<float>(w / 2);
    const float startY = pos.y - static_cast<float>(h / 2);
    // floor rounds towards negative infinity, so -0.5 becomes -1, where a plain cast would give 0.
    return {static_cast<int>(std::floor(startX)), static_cast<int>(std::floor(startY)), w, h};
}

void ScreenshotNow::saveCapture(engine::RenderSystem* render) {
    if (!render) throw std::runtime_error("no renderer to read the screen from");
    const engine::Rect r = rectT->worldRect();
    // The pivot is a fraction of the size: x 100, width 200 and pivot 0.5 give 200. The area is
    // centred on this point, so another pivot shifts the capture.
    const engine::Vec2 pivotPoint{r.x + r.w * rectT->pivot.x, r.y + r.h * rectT->pivot.y};
    const Area a = captureArea(r, pivotPoint);
    width = a.width;
    height = a.height;
    engine::TexturePtr shot = render->readPixels({a.x, a.y, a.width, a.height});
    if (!shot) throw std::runtime_error("the screen could not be read");
    std::string why;
    const std::vector<uint8_t> png = engine::codec::encodePng(*shot, &why);
    shot.reset();
    if (png.empty()) throw std::runtime_error("the capture could not be encoded: " + why);
    const std::string file = (engine::DataDir::instance().path() / "Vantrel.png").string();
    if (!engine::codec::writeFile(file, png)) throw std::runtime_error("could not write " + file);
}

engine::Task ScreenshotNow::takeScreenShot() {
    // A missing renderer passes this test and ends as an exception in saveCapture().
    if (auto* render = engine::RenderSystem::get(); render && !render->enabled()) {
        // Nothing is drawn, so the picture would be black: keep the last good one instead.
        engine::log("Capture skipped: nothing is drawn in this run");
        co_return;
    }
    co_await engine::WaitForSeconds{0.05};
    rectT->gameObject().setActive(true);
    co_await engine::WaitForEndOfFrame{};
    try {
        saveCapture(engine::RenderSystem::get());
    } catch (...) {
        // A failed capture must not leave its marker over the buttons.
        rectT->gameObject().setActive(false);
        throw;
    }
    // With the 0.05 s wait above, the marker goes at about 1.95 s, just before DeathPanel shows
    // its buttons at 2 s.
    co_await engine::WaitForSeconds{1.9};
    rectT->gameObject().setActive(false);
}

}  // namespace vantrel
