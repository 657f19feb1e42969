#pragma once
// Checks the game scene's values (assets/scene/game.json) before anything is built from them:
// a value of the wrong type or out of its range would otherwise hang the start (two billion
// backdrop panels), fill memory or make a road nobody can run.
#include <string>

#include <nlohmann/json.hpp>

namespace vantrel {

// The first value that is missing, of the wrong type or out of range, in words naming its key
// and the range ("background.panels is 2000000000; it must be a whole number from 1 to 64"),
// or empty when every value is usable.
std::string sceneValuesFault(const nlohmann::json& cfg);

// Throws std::runtime_error("scene values <source>: <fault>") when there is a fault.
void checkSceneValues(const nlohmann::json& cfg, const std::string& source);

}  // namespace vantrel
