#pragma once
// The desktop: an SDL window with its events, the mixer for sound, the desktop clipboard and
// xdg-open for web addresses.
#include <optional>

#include "engine/Backend.h"
#include "engine/desktop/WindowPlatform.h"

namespace engine {

// Nothing (with one log line) when no window can be opened (no display).
std::optional<Backend> desktopBackend(const WindowOptions& window);

}  // namespace engine
