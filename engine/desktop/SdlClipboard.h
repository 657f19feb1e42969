#pragma once
// The desktop's clipboard, reachable while SDL's video is up (a window is open).
#include <memory>

#include "engine/platform/Platform.h"

namespace engine {

std::unique_ptr<Clipboard> makeSdlClipboard();

}  // namespace engine
