#pragma once
// Timed actions for automation, one per line: "FRAME ACTION [ARG]". Input actions go through the
// same input path a player uses. Parsing happens before the run: a malformed script is an error
// the caller reports. A line that cannot be carried out during the run is logged and skipped.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {
class Engine;
class GameObject;
class Scene;
}

namespace vantrel {

struct ScriptLine {
    long long frame = 0;
    // tap, space, click, type, enter, key, pad, screenshot, dump, background, foreground, quit
    std::string action;
    std::string arg;
    int lineNo = 0;
};

class ScriptRunner {
public:
    // Throws std::invalid_argument with "line N: why" for a malformed script. The lines come
    // back sorted by frame (stable: one frame's lines keep their order).
    static std::vector<ScriptLine> parse(const std::string& text);
    static std::vector<ScriptLine> parseFile(const std::string& path);

    explicit ScriptRunner(std::vector<ScriptLine> lines) : lines_(std::move(lines)) {}

    // Call as a frame hook (after the platform's events) and once after each frame.
    void beforeFrame(engine::Engine& engine);
    void afterFrame(engine::Engine& engine);
    bool done() const { return next_ >= lines_.size() && post_.empty(); }

private:
    std::vector<ScriptLine> lines_;
    size_t next_ = 0;
    std::vector<ScriptLine> post_;  // screenshots and dumps waiting for the frame to finish
};

// The first active object named `path`; or, for "A/B/name", the first active object called
// "name" that has ancestors called "B" and "A", in that order outwards (others may sit between).
engine::GameObject* findByPath(const engine::Scene& scene, const std::string& path);

// Presses and releases the primary pointer at the centre of the active UI object that `name`
// finds (a name or a path, as findByPath). False when there is no such object.
bool clickObject(engine::Engine& engine, const std::string& name);
void tapScreen(engine::Engine& engine);
// Presses and releases the primary pointer at `at` (target pixels, from the bottom-left).
void tapAt(engine::Engine& engine, engine::Vec2 at);

// Writes the state dump as JSON; false with one log line when the file cannot be written.
bool writeDump(engine::Engine& engine, const std::string& path);
std::string dumpJson(engine::Engine& engine);

}  // namespace vantrel
