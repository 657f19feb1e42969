/*
 * Puts text on the system clipboard through SDL, giving false when video is down or the copy
 * fails.
 */
#include "engine/desktop/SdlClipboard.h"

#include <SDL.h>

namespace engine {

namespace {
class SdlClipboard : public Clipboard {
public:
    bool setText(const std::string& text) override {
        return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_SetClipboardText(text.c_str()) == 0;
    }
};
}  // namespace

std::unique_ptr<Clipboard> makeSdlClipboard() { return std::make_unique<SdlClipboard>(); }

}  // namespace engine
