#pragma once
// The desktop backend: an SDL window with its events and game controllers, the mixer for
// sound, the desktop clipboard, and a launcher that starts xdg-open for web addresses. The
// only part of the engine that opens devices or starts other programs.
#include <optional>

#include "engine/Backend.h"
#include "engine/desktop/WindowPlatform.h"

namespace engine {

// Nothing (with one log line) when no window can be opened (no display).
std::optional<Backend> desktopBackend(const WindowOptions& window);

}  // namespace engine
