#pragma once
// Headless runs and tests: no window, no sound device, no desktop clipboard, and a web address
// opener that starts nothing.
#include "engine/Backend.h"

namespace engine {

Backend nullBackend();

}  // namespace engine
