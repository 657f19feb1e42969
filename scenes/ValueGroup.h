#pragma once
// A group of the scene file's values: one JSON object read into the plain members of a struct.
// Each member is declared once, on one line, with its key in the file and its rule, and that
// line is all the reader, the range check and the fault text ever know of it:
//
//     struct Title : ValueGroup {
//         float fade = field(&Title::fade, "fade", rule::Number{0, 10});
//         Place logo = field(&Title::logo, "logo");  // a group inside the group
//     };
//
// Fields are read in declaration order, so the first fault found is the first one a designer
// meets reading the file from the top. Keys the group does not declare (comments) are ignored.
#include <concepts>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Math.h"

namespace vantrel {

// The rules a field is read by. Each gives the member type it fills (Type), reads a JSON value
// into it, and says in words what the value must be. Ranges are inclusive.
namespace rule {

struct Number {  // any number in [lo, hi], kept as a float
    double lo, hi;
    using Type = float;
    bool read(const nlohmann::json& v, float& out) const;
    std::string must() const;
};

struct WholeNumber {  // a JSON integer in [lo, hi]
    int lo, hi;
    using Type = int;
    bool read(const nlohmann::json& v, int& out) const;
    std::string must() const;
};

struct TwoNumbers {  // [x, y], each in [lo, hi]
    double lo, hi;
    using Type = engine::Vec2;
    bool read(const nlohmann::json& v, engine::Vec2& out) const;
    std::string must() const;
};

struct Colour {  // [r, g, b] or [r, g, b, a], each in [0, 1]; alpha 1 when left out
    using Type = engine::Color;
    bool read(const nlohmann::json& v, engine::Color& out) const;
    std::string must() const;
};

struct Text {
    using Type = std::string;
    bool read(const nlohmann::json& v, std::string& out) const;
    std::string must() const;
};

// A chunk name becomes a file name under chunks/: a plain name only, never a folder.
struct ChunkName {
    using Type = std::string;
    bool read(const nlohmann::json& v, std::string& out) const;
    std::string must() const;
};

// A JSON array of min to max values, each read by `each`; `noun` names them in the fault
// ("colours"). A fault in one element names the element's index.
template <class Each>
struct List {
    size_t min, max;
    const char* noun;
    Each each;
    using Type = std::vector<typename Each::Type>;
    std::string must() const;
};

}  // namespace rule

class ValueGroup {
public:
    ValueGroup() = default;
    // A copy holds the values only and is never read into: a copy of a part (a label's place
    // taken as a plain place) would carry fields that are not its own.
    ValueGroup(const ValueGroup&) noexcept : copy_(true) {}
    ValueGroup& operator=(const ValueGroup&) noexcept { return *this; }

    // Fills every declared field from `v`, which must be a JSON object; `path` is the group's
    // dotted place in the file (empty at the top). Gives the first fault in one line, naming
    // the field by its path and what it must be ("background.panels is 0; it must be a whole
    // number from 1 to 64"), or empty when every field was read. Throws std::logic_error on a
    // copy.
    std::string readFields(const nlohmann::json& v, const std::string& path);

protected:
    // Declares one field: the member it fills, its key and its rule. Gives the member's value
    // before the file is read. Throws std::logic_error when the key or the member is declared
    // twice in one group (a line copied and not fully changed).
    template <class Owner, class Rule>
    typename Rule::Type field(typename Rule::Type Owner::*member, const char* key, Rule how);

    // Declares a group inside this one, read from the JSON object under `key`.
    template <class Owner, std::derived_from<ValueGroup> Group>
    Group field(Group Owner::*member, const char* key);

private:
    using Reader = std::function<std::string(ValueGroup& self, const nlohmann::json& v, const std::string& path)>;
    struct Field {
        const char* key;
        std::ptrdiff_t offset;  // of the member from this group, to refuse a second declaration
        Reader read;
    };
    void declare(const char* key, const void* member, Reader read);
    std::vector<Field> fields_;
    bool copy_ = false;
};

// "<path> is <the value, shortened>; it must be <must>".
std::string valueFault(const std::string& path, const nlohmann::json& v, const std::string& must);

// ---- templates ----

template <class Each>
std::string rule::List<Each>::must() const {
    return min == max ? "a list of " + std::to_string(min) + " " + noun
                      : "a list of " + std::to_string(min) + " to " + std::to_string(max) + " " + noun;
}

namespace detail {

template <class Rule>
std::string readValue(const Rule& r, const nlohmann::json& v, const std::string& path, typename Rule::Type& out) {
    return r.read(v, out) ? std::string() : valueFault(path, v, r.must());
}

template <class Each>
std::string readValue(const rule::List<Each>& r, const nlohmann::json& v, const std::string& path,
                      typename rule::List<Each>::Type& out) {
    if (!v.is_array() || v.size() < r.min || v.size() > r.max) return valueFault(path, v, r.must());
    typename rule::List<Each>::Type got(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        if (std::string f = readValue(r.each, v[i], path + "[" + std::to_string(i) + "]", got[i]); !f.empty()) return f;
    out = std::move(got);
    return {};
}

}  // namespace detail

template <class Owner, class Rule>
typename Rule::Type ValueGroup::field(typename Rule::Type Owner::*member, const char* key, Rule how) {
    declare(key, &(static_cast<Owner&>(*this).*member),
            [member, how](ValueGroup& self, const nlohmann::json& v, const std::string& path) {
                return detail::readValue(how, v, path, static_cast<Owner&>(self).*member);
            });
    return typename Rule::Type{};
}

template <class Owner, std::derived_from<ValueGroup> Group>
Group ValueGroup::field(Group Owner::*member, const char* key) {
    declare(key, &(static_cast<Owner&>(*this).*member),
            [member](ValueGroup& self, const nlohmann::json& v, const std::string& path) {
                if (!v.is_object()) return valueFault(path, v, "a group of values in braces");
                return (static_cast<Owner&>(self).*member).readFields(v, path);
            });
    return Group{};
}

}  // namespace vantrel
