/*
 * Reads JSON into the declared members of a group and words the fault when a value is missing or
 * breaks its rule. Fields are collected by declare as the group is constructed; readFields then
 * walks them in that order, each reader applying a rule or, for a nested group, calling readFields
 * again with a longer path. A rule writes its output only after its checks have passed, and the
 * first fault ends the reading.
 */
#include "scenes/ValueGroup.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vantrel {

namespace {

using nlohmann::json;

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
        // Bad bytes are replaced because the library otherwise throws on text that is not valid
        // UTF-8, and the fault message would be lost.
        out += v.dump(-1, ' ', false, json::error_handler_t::replace);
        return;
    }
    const bool array = v.is_array();
    out += array ? '[' : '{';
    // A list nested as [[[[1]]]] comes out as [[[[...]]]]: the fourth level is opened but its
    // contents are not visited, which bounds the recursion. An empty list at that depth still
    // shows as [].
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

bool inRange(const json& v, double lo, double hi) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    return std::isfinite(d) && d >= lo && d <= hi;
}

std::string range(double lo, double hi) { return "from " + num(lo) + " to " + num(hi); }

}  // namespace

namespace rule {

bool Number::read(const json& v, float& out) const {
    if (!inRange(v, lo, hi)) return false;
    out = v.get<float>();
    return true;
}
std::string Number::must() const { return "a number " + range(lo, hi); }

bool WholeNumber::read(const json& v, int& out) const {
    // 3.0 is refused, since the library stores it as a floating-point number. The range test comes
    // before the conversion to int, so 5000000000 is turned away and never narrowed.
    if (!v.is_number_integer() || !inRange(v, lo, hi)) return false;
    out = v.get<int>();
    return true;
}
std::string WholeNumber::must() const { return "a whole number " + range(lo, hi); }

bool TwoNumbers::read(const json& v, engine::Vec2& out) const {
    if (!v.is_array() || v.size() != 2 || !inRange(v[0], lo, hi) || !inRange(v[1], lo, hi)) return false;
    out = {v[0].get<float>(), v[1].get<float>()};
    return true;
}
std::string TwoNumbers::must() const { return "two numbers, each " + range(lo, hi); }

bool Colour::read(const json& v, engine::Color& out) const {
    if (!v.is_array() || (v.size() != 3 && v.size() != 4)) return false;
    for (const auto& c : v)
        if (!inRange(c, 0, 1)) return false;
    out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() > 3 ? v[3].get<float>() : 1.0f};
    return true;
}
std::string Colour::must() const { return "a colour of three or four numbers from 0 to 1"; }

bool Text::read(const json& v, std::string& out) const {
    if (!v.is_string()) return false;
    out = v.get<std::string>();
    return true;
}
std::string Text::must() const { return "a text"; }

bool ChunkName::read(const json& v, std::string& out) const {
    if (!v.is_string()) return false;
    const auto& s = v.get_ref<const std::string&>();
    if (s.empty() || s.size() > 64) return false;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes outside ASCII.
    for (const char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    out = s;
    return true;
}
std::string ChunkName::must() const { return "the name of a chunk layout (letters, digits, '_' and '-')"; }

}  // namespace rule

std::string valueFault(const std::string& path, const json& v, const std::string& must) {
    return path + " is " + shown(v) + "; it must be " + must;
}

void ValueGroup::declare(const char* key, const void* member, Reader read) {
    // The member may not be initialised yet at this point, so only its address is used.
    const std::ptrdiff_t offset = static_cast<const char*>(member) - reinterpret_cast<const char*>(this);
    for (const Field& f : fields_)
        if (std::strcmp(f.key, key) == 0 || f.offset == offset)
            throw std::logic_error(std::string("scene value '") + key + "' is declared over '" + f.key + "'");
    fields_.push_back({key, offset, std::move(read)});
}

std::string ValueGroup::readFields(const json& v, const std::string& path) {
    if (copy_) throw std::logic_error("a copy of scene values cannot be read into");
    for (const Field& f : fields_) {
        const std::string at = path.empty() ? f.key : path + "." + f.key;
        const auto it = v.find(f.key);
        if (it == v.end()) return at + " is missing";
        // The group passes itself in because the reader holds a pointer to member, not an address.
        // Fields read before a fault keep their new values, so a group that gave a fault may be
        // partly filled.
        if (std::string fault = f.read(*this, *it, at); !fault.empty()) return fault;
    }
    return {};
}

}  // namespace vantrel
