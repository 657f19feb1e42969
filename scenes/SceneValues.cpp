#include "scenes/SceneValues.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace vantrel {

namespace {

using nlohmann::json;

enum class Kind { Number, Whole, Vec2, Color, Colors, Text, ChunkName, ChunkNames };

struct Rule {
    const char* key;  // dotted path from the top
    Kind kind;
    double lo = 0, hi = 0;  // for numbers, each component of a Vec2 or Color, or a list's length
    bool optional = false;
};

// Ranges are wide: they keep out what breaks the start or the run, not what a designer might try.
const Rule kRules[] = {
    {"camera.orthographicSize", Kind::Number, 1, 200},
    {"camera.background", Kind::Color, 0, 1},
    {"gravity", Kind::Number, -200, 200, true},
    {"roadColor", Kind::Colors, 4, 16},
    {"player.start", Kind::Vec2, -1000, 1000},
    {"player.speed", Kind::Number, 0, 100},
    {"player.jumpPower", Kind::Whole, 0, 1000},
    {"player.gravityScale", Kind::Number, 0, 100},
    {"player.mass", Kind::Number, 0.001, 1e6},
    {"player.collider", Kind::Vec2, 0.05, 10},
    {"player.colliderRounding", Kind::Number, 0, 1, true},
    {"player.spriteScale", Kind::Number, 0.01, 10},
    {"player.trail.rate", Kind::Number, 0, 1000},
    {"player.trail.lifetime", Kind::Number, 0, 10},
    {"player.trail.size", Kind::Number, 0, 10},
    {"player.trail.speed", Kind::Number, 0, 100},
    {"player.trail.offset", Kind::Vec2, -10, 10},
    {"road.surfaceY", Kind::Number, -1000, 1000},
    {"road.chunkWidth", Kind::Number, 1, 100},
    {"road.generatorScale", Kind::Number, 0, 10},
    {"road.tileThickness", Kind::Number, 0.1, 10, true},
    {"road.firstRoad", Kind::ChunkName},
    {"road.onStage", Kind::ChunkNames, 1, 64},
    {"road.pool", Kind::ChunkNames, 0, 64},
    {"road.reserve", Kind::ChunkNames, 0, 256},
    {"recycler.offsetFromCamera", Kind::Number, -1000, 1000},
    {"recycler.size", Kind::Vec2, 0.01, 1000},
    {"background.panels", Kind::Whole, 1, 64},
    {"background.width", Kind::Number, 1.5, 1000},
    {"background.height", Kind::Number, 0.01, 1000},
    {"background.firstX", Kind::Number, -1000, 1000},
    {"background.y", Kind::Number, -1000, 1000},
    {"music.menu", Kind::Text},
    {"music.run", Kind::Text},
    {"music.death", Kind::Text},
    {"avatars", Kind::Whole, 1, 100, true},
};

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// A short picture of a value for the message. Written by hand to a fixed depth: the library's
// writer recurses, and a value nested a million deep would overflow the stack.
void sketch(const json& v, int depth, std::string& out) {
    if (out.size() > 40) return;
    if (!v.is_structured()) {
        out += v.dump(-1, ' ', false, json::error_handler_t::replace);
        return;
    }
    const bool array = v.is_array();
    out += array ? '[' : '{';
    if (depth >= 3 && !v.empty()) {
        out += "...";
    } else {
        bool first = true;
        for (auto it = v.begin(); it != v.end() && out.size() <= 40; ++it) {
            if (!first) out += ',';
            first = false;
            if (!array) out += json(it.key()).dump(-1, ' ', false, json::error_handler_t::replace) + ':';
            sketch(*it, depth + 1, out);
        }
    }
    out += array ? ']' : '}';
}

std::string shown(const json& v) {
    std::string s;
    sketch(v, 0, s);
    return s.size() > 40 ? s.substr(0, 40) + "..." : s;
}

const json* find(const json& cfg, const std::string& key) {
    const json* at = &cfg;
    size_t b = 0;
    while (b <= key.size()) {
        const size_t e = std::min(key.find('.', b), key.size());
        if (!at->is_object()) return nullptr;
        const auto it = at->find(key.substr(b, e - b));
        if (it == at->end()) return nullptr;
        at = &*it;
        b = e + 1;
    }
    return at;
}

bool inRange(const json& v, double lo, double hi) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    return std::isfinite(d) && d >= lo && d <= hi;
}

// Chunk names become file names under chunks/: plain names only, no folders.
bool chunkName(const json& v) {
    if (!v.is_string()) return false;
    const auto& s = v.get_ref<const std::string&>();
    if (s.empty() || s.size() > 64) return false;
    for (const char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

std::string check(const Rule& r, const json& v) {
    const std::string range = "from " + num(r.lo) + " to " + num(r.hi);
    const std::string is = std::string(r.key) + " is " + shown(v) + "; it must be ";
    switch (r.kind) {
        case Kind::Number:
            return inRange(v, r.lo, r.hi) ? "" : is + "a number " + range;
        case Kind::Whole:
            return v.is_number_integer() && inRange(v, r.lo, r.hi) ? "" : is + "a whole number " + range;
        case Kind::Vec2:
            return v.is_array() && v.size() == 2 && inRange(v[0], r.lo, r.hi) && inRange(v[1], r.lo, r.hi)
                       ? ""
                       : is + "two numbers, each " + range;
        case Kind::Color: {
            bool ok = v.is_array() && (v.size() == 3 || v.size() == 4);
            for (size_t i = 0; ok && i < v.size(); ++i) ok = inRange(v[i], 0, 1);
            return ok ? "" : is + "a colour of three or four numbers from 0 to 1";
        }
        case Kind::Colors: {
            if (!v.is_array() || v.size() < r.lo || v.size() > r.hi)
                return is + "a list of " + num(r.lo) + " to " + num(r.hi) + " colours";
            for (size_t i = 0; i < v.size(); ++i)
                if (std::string f = check({"", Kind::Color, 0, 1}, v[i]); !f.empty())
                    return std::string(r.key) + "[" + std::to_string(i) + "] is " + shown(v[i]) +
                           "; it must be a colour of three or four numbers from 0 to 1";
            return "";
        }
        case Kind::Text:
            return v.is_string() ? "" : is + "a text";
        case Kind::ChunkName:
            return chunkName(v) ? "" : is + "the name of a chunk layout (letters, digits, '_' and '-')";
        case Kind::ChunkNames: {
            if (!v.is_array() || v.size() < r.lo || v.size() > r.hi)
                return is + "a list of " + num(r.lo) + " to " + num(r.hi) + " chunk layout names";
            for (size_t i = 0; i < v.size(); ++i)
                if (!chunkName(v[i]))
                    return std::string(r.key) + "[" + std::to_string(i) + "] is " + shown(v[i]) +
                           "; it must be the name of a chunk layout (letters, digits, '_' and '-')";
            return "";
        }
    }
    return "";
}

}  // namespace

std::string sceneValuesFault(const json& cfg) {
    if (!cfg.is_object()) return "the file must hold one JSON object";
    for (const Rule& r : kRules) {
        const json* v = find(cfg, r.key);
        if (!v) {
            if (r.optional) continue;
            return std::string(r.key) + " is missing";
        }
        if (std::string fault = check(r, *v); !fault.empty()) return fault;
    }
    return "";
}

void checkSceneValues(const json& cfg, const std::string& source) {
    if (std::string fault = sceneValuesFault(cfg); !fault.empty())
        throw std::runtime_error("scene values " + source + ": " + fault);
}

}  // namespace vantrel
