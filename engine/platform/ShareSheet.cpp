/*
 * Keeps the shared text in the sheet itself, then offers it to the current engine's clipboard if
 * there is one. Whether that offer succeeds changes only the log line; the notice depends on the
 * picture file alone.
 */
#include "engine/platform/ShareSheet.h"

#include <filesystem>
#include <system_error>

#include "engine/Engine.h"
#include "engine/core/Log.h"

namespace engine {

ShareSheet& ShareSheet::instance() {
    static ShareSheet sheet;
    return sheet;
}

void ShareSheet::share(const std::string& text, const std::string& imagePath) {
    clipboard_ = text;
    const bool onDesktop = Engine::hasCurrent() && Engine::current().clipboard().setText(text);

    std::error_code ec;
    // With the error_code overload a failed lookup yields false instead of throwing, so it counts
    // as no picture.
    const bool havePicture = !imagePath.empty() && std::filesystem::is_regular_file(imagePath, ec);
    notice_ = havePicture ? "Copied to the clipboard; picture saved as " + imagePath
                          : std::string("Copied to the clipboard; no picture was saved");
    const double now = Engine::hasCurrent() ? Engine::current().time().time : 0.0;
    noticeUntil_ = now + kNoticeSeconds;
    log(std::string("Share: text copied to the ") + (onDesktop ? "desktop" : "in-game") + " clipboard" +
        (havePicture ? ", picture at " + imagePath : std::string(", no picture")));
}

}  // namespace engine
