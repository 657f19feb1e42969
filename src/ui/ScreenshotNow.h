#pragma once
// Captures the rectangle of the screen under a marker UI element at death and keeps it as
// "Vantrel.png" in the data folder, for sharing. The marker is shown only while it is captured,
// and hidden again whether or not the picture could be written. A run that draws nothing skips
// the capture with one log line.
#include "engine/render/RenderSystem.h"
#include "engine/task/Task.h"
#include "engine/ui/RectTransform.h"
#include "src/core/Singleton.h"

namespace vantrel {

class ScreenshotNow : public SingletonMono<ScreenshotNow> {
public:
    engine::Ref<engine::RectTransform> rectT;
    int width = 0;
    int height = 0;

    engine::Task takeScreenShot();
    void TakeShot() { startTask(takeScreenShot()); }

    // The capture rectangle for a marker rect, in screen pixels from the bottom-left: the rect's
    // size rounded half to even, centred on its position with the halves cut by integer division.
    struct Area {
        int x, y, width, height;
    };
    static Area captureArea(engine::Rect markerRect, engine::Vec2 markerPosition);

    void remapRefs(const engine::CloneMap& map) override { map.remap(rectT); }

private:
    // Reads the marked rectangle of the finished frame and writes it; throws on any failure.
    void saveCapture(engine::RenderSystem* render);
};

}  // namespace vantrel
