/*
 * Carries out a timed script against the engine, one frame at a time. parse turns the text into
 * checked lines sorted by frame, and beforeFrame walks them with next_, feeding each one due to
 * the engine's input as presses and releases. Screenshots and dumps need a finished frame, so they
 * wait in post_ until afterFrame. The checks in parse are what let beforeFrame use key, button and
 * point lookups without testing them. findByPath, the taps, the click and the dump keep no state
 * of their own and work on the engine passed in.
 */
#include "src/automation/ScriptRunner.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "engine/ui/UISystem.h"
#include "engine/core/Log.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "src/game/ColorPlayer.h"
#include "src/game/GameContainer.h"
#include "src/road/GameManager.h"

namespace vantrel {

namespace {

// The names parse accepts. One added here without its own branch in beforeFrame ends up in post_,
// where afterFrame drops it without a word.
const char* kActions[] = {"tap",  "space",      "click",      "type", "enter", "screenshot", "dump",
                          "key", "pad", "background", "foreground", "quit"};
bool needsArg(const std::string& a) {
    return a == "click" || a == "type" || a == "screenshot" || a == "dump" || a == "key" || a == "pad";
}
// Only tap works both ways: bare it hits the middle of the frame, with an argument a given point.
bool mayTakeArg(const std::string& a) { return needsArg(a) || a == "tap"; }

// Matches exactly, lower case only. parse calls it to reject a line and beforeFrame to find the
// key; the names are repeated in parse's error text, so the two lists change together.
std::optional<engine::Key> keyNamed(const std::string& name) {
    static const std::pair<const char*, engine::Key> keys[] = {
        {"escape", engine::Key::Escape}, {"enter", engine::Key::Enter}, {"space", engine::Key::Space},
        {"up", engine::Key::Up},         {"down", engine::Key::Down},   {"left", engine::Key::Left},
        {"right", engine::Key::Right},   {"f2", engine::Key::F2}};
    for (const auto& [n, k] : keys)
        if (name == n) return k;
    return std::nullopt;
}

// Works as keyNamed does, with its names likewise repeated in parse's error text.
std::optional<engine::PadButton> padNamed(const std::string& name) {
    static const std::pair<const char*, engine::PadButton> buttons[] = {
        {"south", engine::PadButton::South}, {"east", engine::PadButton::East}, {"up", engine::PadButton::Up},
        {"down", engine::PadButton::Down},   {"left", engine::PadButton::Left}, {"right", engine::PadButton::Right}};
    for (const auto& [n, b] : buttons)
        if (name == n) return b;
    return std::nullopt;
}

// "X Y" in pixels of the 1080 x 1920 frame from its top-left corner, as the dump gives rects;
// the engine's pointer counts from the bottom.
std::optional<engine::Vec2> framePoint(const std::string& arg) {
    std::istringstream in(arg);
    double x = 0, y = 0;
    std::string rest;
    // The last read has to fail: "10 20 30" leaves "30" for rest, and the argument is refused.
    if (!(in >> x >> y) || (in >> rest)) return std::nullopt;
    const double w = engine::RenderSystem::kTargetWidth, h = engine::RenderSystem::kTargetHeight;
    // Both edges count as inside, so "0 0" and "1080 1920" pass.
    if (!(x >= 0 && x <= w && y >= 0 && y <= h)) return std::nullopt;
    // With a height of 1920, "540 100" becomes (540, 1820).
    return engine::Vec2{static_cast<float>(x), static_cast<float>(h - y)};
}

}  // namespace

std::vector<ScriptLine> ScriptRunner::parse(const std::string& text) {
    std::vector<ScriptLine> out;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // A file with Windows line ends leaves the carriage return on the line, and "quit" would
        // then be an unknown action.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t b = line.find_first_not_of(" \t");
        // Blank and # lines are skipped after being counted, so lineNo still matches the file.
        if (b == std::string::npos || line[b] == '#') continue;
        // Always throws, so the code after a check can rely on what was checked; the position ab,
        // for one, is used right after its test.
        auto fail = [&](const std::string& why) {
            throw std::invalid_argument("line " + std::to_string(lineNo) + ": " + why);
        };
        ScriptLine s;
        s.lineNo = lineNo;
        size_t e = line.find_first_of(" \t", b);
        const std::string frame = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
        // The number has to fill the whole word: "12a" stops at the "a" and is refused. A value
        // too large for the type comes back as an error in ec, and a negative one parses but fails
        // the last test.
        auto [p, ec] = std::from_chars(frame.data(), frame.data() + frame.size(), s.frame);
        if (ec != std::errc() || p != frame.data() + frame.size() || s.frame < 0)
            fail("'" + frame + "' is not a frame number");
        const size_t ab = e == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", e);
        if (ab == std::string::npos) fail("no action");
        const size_t ae = line.find_first_of(" \t", ab);
        s.action = line.substr(ab, ae == std::string::npos ? std::string::npos : ae - ab);
        bool known = false;
        for (const char* a : kActions) known |= s.action == a;
        if (!known) fail("unknown action '" + s.action + "'");
        if (ae != std::string::npos) {
            const size_t gb = line.find_first_not_of(" \t", ae);
            // The argument is the rest of the line with its inner and trailing blanks, so typed
            // text, object names and paths may hold spaces. It also means "10 key up " looks for
            // "up " and is refused.
            if (gb != std::string::npos) s.arg = line.substr(gb);
        }
        if (needsArg(s.action) && s.arg.empty()) fail("'" + s.action + "' needs an argument");
        if (!mayTakeArg(s.action) && !s.arg.empty()) fail("'" + s.action + "' takes no argument");
        // From here to the tap check, the lookups are tried once so that a bad name stops the
        // script before the run, not in the middle of it.
        if (s.action == "key" && !keyNamed(s.arg))
            fail("'" + s.arg + "' is not a key (escape, enter, space, up, down, left, right, f2)");
        if (s.action == "pad" && !padNamed(s.arg))
            fail("'" + s.arg + "' is not a controller button (south, east, up, down, left, right)");
        if (s.action == "tap" && !s.arg.empty() && !framePoint(s.arg))
            fail("'tap " + s.arg + "' needs a point of the 1080 x 1920 frame: X from 0 to 1080, Y from 0 to 1920");
        out.push_back(std::move(s));
    }
    // Lines run in frame order whatever order they were written in; lines of one frame keep
    // their written order.
    std::stable_sort(out.begin(), out.end(), [](const ScriptLine& a, const ScriptLine& b) { return a.frame < b.frame; });
    return out;
}

std::vector<ScriptLine> ScriptRunner::parseFile(const std::string& path) {
    // A folder opens as an empty stream on this system: refuse it rather than run no script.
    std::error_code ec;
    // With ec the test does not throw: a path that does not exist gives false and is reported by
    // the open below.
    if (std::filesystem::is_directory(path, ec)) throw std::invalid_argument(path + " is a folder, not a script file");
    std::ifstream f(path);
    if (!f) throw std::invalid_argument("cannot read " + path);
    std::stringstream ss;
    // An empty file puts nothing into ss and sets its fail bit, but str() still gives an empty
    // text, which parses to a script without lines.
    ss << f.rdbuf();
    return parse(ss.str());
}

void tapScreen(engine::Engine& engine) {
    tapAt(engine, {engine::RenderSystem::kTargetWidth / 2.0f, engine::RenderSystem::kTargetHeight / 2.0f});
}

// Takes engine coordinates and does not check their range; for script taps framePoint has already
// done both the check and the flip.
void tapAt(engine::Engine& engine, engine::Vec2 at) {
    engine.input().pressPointer(at);
    engine.input().releasePointer(at);
}

engine::GameObject* findByPath(const engine::Scene& scene, const std::string& path) {
    // A name without a slash goes to the scene's own search; the walk below is for paths.
    if (path.find('/') == std::string::npos) return scene.find(path);
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        const size_t slash = path.find('/', at);
        // At the last part slash is npos, and the huge length is cut to the end of the string:
        // "A/B" gives "A", then "B".
        parts.push_back(path.substr(at, slash - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    engine::GameObject* found = nullptr;
    scene.forEachObject([&](engine::GameObject& o) {
        // The walk goes on after a match, so the test of found is what keeps the first one.
        if (found || !o.activeInHierarchy() || o.name() != parts.back()) return;
        // The other names belong to ancestors, outermost first; others may sit between them.
        size_t want = parts.size() - 1;
        // want counts the names still to be met, innermost first. For "A/B/name" under B, X and A
        // it starts at 2, drops to 1 at B, stays at X and reaches 0 at A. Taking the nearest match
        // is enough, since it leaves the most ancestors for the remaining names.
        for (const engine::GameObject* a = o.parent(); a && want > 0; a = a->parent())
            if (a->name() == parts[want - 1]) --want;
        if (want == 0) found = &o;
    });
    return found;
}

namespace {

// A click lands on what is on top. When something covers the centre of the object (a card over
// a full-screen background button), aim at a part of it that is still uncovered.
engine::Vec2 aimPoint(const engine::GameObject& o, const engine::RectTransform& rt) {
    const engine::Vec2 centre = rt.worldCenter();
    const auto* ui = engine::UISystem::get();
    if (!ui) return centre;
    // A hit on a descendant counts as well: a label inside a button may be the topmost thing at
    // the point.
    auto mine = [&](engine::Vec2 p) {
        for (const engine::GameObject* h = ui->hitTest(p); h; h = h->parent())
            if (h == &o) return true;
        return false;
    };
    if (mine(centre)) return centre;
    const engine::Rect r = rt.worldRect();
    // Tries a grid of nine points, the middle row first, then the rows and columns 4% inside the
    // edges. A rect from x 100 to 300 is probed at 200, 108 and 292.
    for (const float fy : {0.5f, 0.04f, 0.96f})
        for (const float fx : {0.5f, 0.04f, 0.96f})
            if (const engine::Vec2 p{r.x + r.w * fx, r.y + r.h * fy}; mine(p)) return p;
    // With all nine points covered the click still goes to the centre, where whatever lies on top
    // receives it.
    return centre;
}

}  // namespace

// True means that the pointer was pressed and released, not that the object reacted. An object
// without a RectTransform has no place to aim at and counts as not found.
bool clickObject(engine::Engine& engine, const std::string& name) {
    engine::GameObject* o = findByPath(engine.scene(), name);
    if (!o) return false;
    auto* rt = o->getComponent<engine::RectTransform>();
    if (!rt) return false;
    const engine::Vec2 at = aimPoint(*o, *rt);
    engine.input().pressPointer(at);
    engine.input().releasePointer(at);
    return true;
}

void ScriptRunner::beforeFrame(engine::Engine& engine) {
    const long long frame = engine.time().frameCount;
    // The lines are sorted, so the first one in the future ends the loop. Overdue lines must pass
    // this test too: comparing for equality would leave one at the head and block all lines behind
    // it.
    while (next_ < lines_.size() && lines_[next_].frame <= frame) {
        const ScriptLine& s = lines_[next_++];
        // An overdue line is dropped, not run late, because its input would meet a different
        // moment of the game.
        if (s.frame < frame) {
            engine::log("Script line " + std::to_string(s.lineNo) + " skipped: frame " + std::to_string(s.frame) +
                        " has passed");
            continue;
        }
        auto& in = engine.input();
        if (s.action == "tap") {
            if (s.arg.empty()) tapScreen(engine);
            else tapAt(engine, *framePoint(s.arg));
        } else if (s.action == "key") {
            // Dereferenced without a test because parse refused unknown names; lines built any
            // other way must keep that rule.
            const engine::Key k = *keyNamed(s.arg);
            in.pressKey(k);
            in.releaseKey(k);
        } else if (s.action == "pad") {
            const engine::PadButton b = *padNamed(s.arg);
            in.pressPadButton(b);
            in.releasePadButton(b);
        } else if (s.action == "space") {
            in.pressKey(engine::Key::Space);
            in.releaseKey(engine::Key::Space);
        } else if (s.action == "enter") {
            in.pressKey(engine::Key::Enter);
            in.releaseKey(engine::Key::Enter);
        } else if (s.action == "click") {
            // The object is looked up now, not at parse time, so it has to be active by this
            // frame.
            if (!clickObject(engine, s.arg))
                engine::log("Script line " + std::to_string(s.lineNo) + " skipped: no active UI object named " + s.arg);
        } else if (s.action == "type") in.typeText(s.arg);
        else if (s.action == "background") engine.setBackground(true);
        else if (s.action == "foreground") engine.setBackground(false);
        else if (s.action == "quit") engine.requestQuit();
        else post_.push_back(s);  // screenshot, dump: once the frame is drawn
    }
}

// Has to follow beforeFrame in each frame: until it empties post_, done() stays false even when no
// lines are left.
void ScriptRunner::afterFrame(engine::Engine& engine) {
    for (const ScriptLine& s : post_) {
        if (s.action == "screenshot") {
            auto* r = engine::RenderSystem::get();
            const std::string line = "Script line " + std::to_string(s.lineNo);
            // A renderer that is switched off gets its own message, to tell an expected gap from a
            // failed write.
            if (r && !r->enabled()) engine::log(line + ": no screenshot written (nothing is drawn in this run)");
            else if (!r || !r->savePng(s.arg)) engine::log(line + ": no screenshot written");
        } else if (s.action == "dump") {
            // The result can be ignored, as writeDump logs its own failure.
            writeDump(engine, s.arg);
        }
    }
    // Failed entries go too, so nothing is tried again in a later frame.
    post_.clear();
}

// Meant for the time after a frame, when frameCount has moved on: with the counter at 11 the dump
// says 10. Missing game objects give placeholders, such as status "None" and colour -1, so the
// keys under "game" are there on the title as well.
std::string dumpJson(engine::Engine& engine) {
    using nlohmann::json;
    json j;
    // The frame just finished.
    j["frame"] = engine.time().frameCount - 1;
    j["time"] = engine.time().time;
    json game = json::object();
    ColorPlayer* player = GameContainer::player.tryGet();
    // The stored instance comes first; the scene is searched only when there is none, and the
    // result may still be null.
    GameContainer* gc = GameContainer::Stored() ? GameContainer::Stored() : engine.scene().findObjectOfType<GameContainer>();
    GameManager* gm = GameManager::Stored() ? GameManager::Stored() : engine.scene().findObjectOfType<GameManager>();
    game["status"] = player ? toString(player->Status) : "None";
    game["playerColor"] = player ? static_cast<int>(player->currentRoadColor) : -1;
    game["score"] = gc ? gc->score : 0;
    game["bestScore"] = gc ? gc->BestScore : 0;
    game["deathCount"] = GameContainer::deathCount;
    game["numRoadOnStage"] = gm ? gm->numRoadOnStage : 0;
    j["game"] = game;
    // What the UI shows, in draw order, as rects of the frame from its top-left corner.
    std::unordered_map<const engine::GameObject*, std::pair<size_t, engine::UISystem::Shown>> shown;
    json ui = json::object();
    ui["focus"] = nullptr;
    ui["ring"] = false;
    if (const auto* system = engine::UISystem::get()) {
        const auto list = system->shown();
        // The index in the list is the draw order. If an object were listed twice, emplace would
        // keep its first entry.
        for (size_t i = 0; i < list.size(); ++i) shown.emplace(list[i].object, std::pair{i, list[i]});
        if (const engine::GameObject* f = system->focusedObject()) ui["focus"] = f->path();
        ui["ring"] = system->ringShown();
    }
    j["ui"] = ui;
    const float frameH = engine::RenderSystem::kTargetHeight;
    // Engine rects start at their bottom edge, so the top is y + h. With a height of 1920, y 100
    // and h 200 give 1620.
    auto frameRect = [frameH](engine::Rect r) { return json{r.x, frameH - (r.y + r.h), r.w, r.h}; };
    json objects = json::array();
    engine.scene().forEachObject([&](engine::GameObject& o) {
        if (o.hideAndDontSave()) return;
        json e;
        e["path"] = o.path();
        e["name"] = o.name();
        e["tag"] = o.tag();
        e["active"] = o.activeInHierarchy();
        const engine::Vec3 p = o.position();
        e["x"] = p.x;
        e["y"] = p.y;
        json comps = json::array();
        for (auto& c : o.components())
            if (c->alive()) comps.push_back(c->typeName());
        e["components"] = comps;
        // Tint, text and ui are written only for objects that have them, so a reader must expect
        // the keys to be absent.
        if (auto* sr = o.getComponent<engine::SpriteRenderer>()) e["tint"] = {sr->color.r, sr->color.g, sr->color.b, sr->color.a};
        if (auto* t = o.getComponent<engine::Text>()) e["text"] = t->text;
        if (auto it = shown.find(&o); it != shown.end()) {
            const auto& [order, s] = it->second;
            json u = {{"rect", frameRect(s.rect)}, {"takesPresses", s.takesPresses}, {"order", order}};
            // Left out when equal to the rect; a reader takes rect as the press area then.
            if (!(s.pressArea == s.rect)) u["pressArea"] = frameRect(s.pressArea);
            e["ui"] = std::move(u);
        }
        objects.push_back(std::move(e));
    });
    j["objects"] = std::move(objects);
    // Names and texts may hold bytes that are not valid UTF-8. The replace handler substitutes
    // them, where the default one would throw and lose the dump.
    return j.dump(1, ' ', false, json::error_handler_t::replace);
}

bool writeDump(engine::Engine& engine, const std::string& path) {
    std::ofstream f(path);
    // A stream that did not open skips building the dump, and the test below reports it.
    if (f) f << dumpJson(engine) << '\n';
    if (!f) {
        engine::log("Dump could not be written to " + path);
        return false;
    }
    return true;
}

}  // namespace vantrel
