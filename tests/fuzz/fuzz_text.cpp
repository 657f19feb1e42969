// Laying out whatever a server may send as a name: any bytes, in a fitted one-line label of any
// rect and size (shown and being edited) and in a wrapped one, with the caret at every offset.
#include <algorithm>
#include <cstdlib>
#include <string>

#include <sanitizer/lsan_interface.h>

#include "engine/ui/TextRenderer.h"
#include "engine/core/Utf8.h"
#include "scenes/Assets.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
engine::TextRenderer& renderer() {
    static engine::TextRenderer r(vantrel::assets::fontPath());
    return r;
}
}  // namespace

// Fontconfig keeps what it loads for the process until the renderer lets it go at exit: load it
// before the inputs, so that no input is taken for leaking it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::quietLog();
    __lsan_disable();
    engine::Text warm;
    warm.text = "\xE4\xB8\xAD";  // a letter the bundled font lacks
    (void)renderer().prepare(warm, 100);
    __lsan_enable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::TextRenderer& renderer = ::renderer();
    if (size < 3) return 0;
    const float width = static_cast<float>(data[0]) * 2, height = static_cast<float>(data[1]);
    const int fontSize = 1 + data[2] % 96;
    const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);

    engine::Text fitted;
    fitted.text = text;
    fitted.fontSize = fontSize;
    fitted.fitLine = true;
    fitted.minFontSize = fontSize / 2;
    for (const bool editing : {false, true}) {
        engine::TextRaster* r = renderer.prepare(fitted, width, height, editing);
        if (!r) std::abort();  // the bundled font is there
        if (r->lines.size() != 1 || r->shownSize < fitted.minFontSize || r->shownSize > fontSize) std::abort();
        // Shown: the text whole, or a head of it with the ellipsis; never wider than the rect unless
        // being edited or nothing but the ellipsis is left.
        const bool whole = r->shown.size() == text.size();
        if (editing && !whole) std::abort();
        if (!editing && r->width > width && r->shown != "\xE2\x80\xA6") std::abort();
        for (size_t i = 0; i <= r->shown.size(); i = engine::utf8::next(r->shown, i)) {
            (void)renderer.caretOffset(*r, i);
            if (i == r->shown.size()) break;
        }
    }

    engine::Text wrapped;
    wrapped.text = text;
    wrapped.fontSize = fontSize;
    engine::TextRaster* r = renderer.prepare(wrapped, width);
    if (!r || r->lines.empty()) std::abort();
    for (const engine::TextLine& l : r->lines)
        if (l.begin > l.end || l.end > r->shown.size()) std::abort();
    return 0;
}
