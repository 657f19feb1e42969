#pragma once
// Opens web and store addresses the way a phone hands them to the system. Only three schemes
// are let through, compared case-insensitively and followed by ':':
//   http, https  given to the desktop's opener (xdg-open) as one argument, without a shell;
//                the call returns at once and the opener is reaped in the background
//   market       the phone's store; a desktop has no store app, so nothing opens and one line
//                naming the address is logged
// Anything else (file:, javascript:, no scheme, an empty text, "-flag") is refused with one log
// line, and so is a web address that the HTTP client's URL parser (engine/net/UrlParts.h) does
// not take, that names no host ("http:", "http:--help"), holds a control character (a NUL would
// cut it short) or is longer than 8 KiB. A web address that passes goes to the opener exactly
// as given. Never blocks the game.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// Starts a program from argv (argv[0] is looked up on PATH). True when it was started; it must
// not wait for the program to finish.
using UrlLauncher = std::function<bool(const std::vector<std::string>& argv)>;

inline constexpr size_t kMaxUrlBytes = 8192;

// True when the address was handed to an opener.
bool openUrl(const std::string& url);

// Sets how the opener is started: the backend's launcher (the desktop's starts xdg-open, the
// null twin's starts nothing), or a recorder in tests. Without one nothing can be started.
void setUrlLauncher(UrlLauncher launcher);

}  // namespace engine
