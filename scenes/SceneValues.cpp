/*
 * Loads the scene file in two steps, parsing the JSON and then reading it into typed fields; a
 * fault in either becomes an exception naming the file.
 */
#include "scenes/SceneValues.h"

#include <fstream>
#include <stdexcept>

namespace vantrel {

std::string readSceneValues(const nlohmann::json& cfg, SceneValues& out) {
    // An array or a bare number is valid JSON too, but has no keys to read.
    if (!cfg.is_object()) return "the file must hold one JSON object";
    return out.readFields(cfg, "");
}

SceneValues loadSceneValues(const std::string& path) {
    std::ifstream f(path);
    if (!f) throw std::runtime_error("cannot read " + path);
    nlohmann::json cfg;
    try {
        cfg = nlohmann::json::parse(f);
    } catch (const nlohmann::json::parse_error& e) {
        throw std::runtime_error("scene values " + path + ": " + e.what());
    }
    SceneValues values;
    if (std::string fault = readSceneValues(cfg, values); !fault.empty())
        throw std::runtime_error("scene values " + path + ": " + fault);
    return values;
}

}  // namespace vantrel
