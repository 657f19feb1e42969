#pragma once
// Starting a desktop program without waiting for it (the web address opener).
#include <string>
#include <vector>

namespace engine {

// Starts argv (argv[0] looked up on PATH) without a shell and returns at once; the program's
// exit is collected in the background. False when it could not be started.
bool launchDetached(const std::vector<std::string>& argv);

}  // namespace engine
