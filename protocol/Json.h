#pragma once
// Records and their JSON, as the game and the server both read and write them. A record is a
// plain struct with public fields; its JSON object has one key per field, named exactly as the
// field, written in declaration order. A record lists its fields, in declaration order, in a
// `fields` template; a derived record lists its base's fields first, then its own:
//
//   struct ServerMessage : BaseServerMessage {
//       OptString message;
//       template <class V> void fields(V& v) {
//           BaseServerMessage::fields(v);
//           v("message", message);
//       }
//   };
//
// Field types: OptString (text that may be absent), std::string, int32_t, int64_t, bool,
// float, double, a nested record, std::vector<T> of any of these, std::optional<T> of any of
// these. Class-wide (static) members are not fields and never appear in the JSON.
//
// Reading: keys the record lacks are ignored; fields whose keys are missing, or whose value
// is null, keep their defaults (absent text, 0, false, an empty list, a default record). A
// value of the wrong kind, a number out of range or text that is not a JSON object throws
// JsonError, which names the key and the kind of fault. Writing: absent text and absent
// optionals are written as null, so absent stays distinct from the empty text; a field listed
// as `v("rank", rank, omitWhenAbsent)` is left out instead while it is absent. The text is
// UTF-8 without a byte-order mark.
//
// Text fields should be OptString unless the empty text and no text mean the same thing.
// A record that is sent as a request body also names its type for the log:
//   static constexpr const char* kTypeName = "SendScore";
// JSON carried inside a JSON string (a text field holding a whole document) is read in two
// steps: read the outer record, then Json::read<Inner>(*outer.field).
//
//   const auto raw = Json::read<AdsRawData>(recMess);               // throws JsonError
//   const auto ads = Json::read<AdsResponseMessage>(raw.GetAdsListResult);
//
// A missing list reads as an empty one, so "the first ad" must be checked (ads.Data.Ads.at(0)
// throws std::out_of_range). Wrap a nested record or list in std::optional when a missing key
// has to be told apart from an empty value.
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantrel::protocol {

// Text that may be absent. Absent (no text at all) is distinct from the empty text.
using OptString = std::optional<std::string>;

class JsonError : public std::runtime_error {
public:
    enum class Kind {
        NotJson,     // no text, or text that does not parse
        WrongKind,   // a value that is not what its field holds (text for a number, 1.5 for a whole one)
        OutOfRange,  // a whole number too large or too small for its field
        Missing,     // thrown by a caller: a value its record needs is absent
        RepeatedKey, // an object gives one key twice (read with Json::Keys::Unique)
    };
    explicit JsonError(const std::string& what) : JsonError(Kind::Missing, "", what) {}
    JsonError(Kind kind, std::string key, const std::string& what)
        : std::runtime_error(what), kind_(kind), key_(std::move(key)) {}

    Kind kind() const { return kind_; }
    // The path of the value at fault, as "Data.Ads[0].AdId"; empty for the document itself; for
    // RepeatedKey, the key given twice.
    const std::string& key() const { return key_; }

private:
    Kind kind_;
    std::string key_;
};

// Marks a field that is written only while it holds a value (see above).
struct OmitWhenAbsent {};
inline constexpr OmitWhenAbsent omitWhenAbsent{};

namespace jsondetail {

struct Probe {
    template <class T>
    void operator()(const char*, T&) {}
    template <class T>
    void operator()(const char*, T&, OmitWhenAbsent) {}
};

template <class T>
concept Record = std::is_class_v<T> && requires(T& t, Probe& p) { t.fields(p); };

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
nlohmann::ordered_json toValue(const T& v);

struct Writer {
    nlohmann::ordered_json* out;
    template <class T>
    void operator()(const char* key, const T& v) {
        (*out)[key] = toValue(v);
    }
    template <class T>
    void operator()(const char* key, const std::optional<T>& v, OmitWhenAbsent) {
        if (v) (*out)[key] = toValue(*v);
    }
};

template <class T>
nlohmann::ordered_json toValue(const T& v) {
    if constexpr (IsOptional<T>::value) {
        return v ? toValue(*v) : nlohmann::ordered_json(nullptr);
    } else if constexpr (IsVector<T>::value) {
        nlohmann::ordered_json arr = nlohmann::ordered_json::array();
        for (const auto& e : v) arr.push_back(toValue(e));
        return arr;
    } else if constexpr (Record<T>) {
        nlohmann::ordered_json obj = nlohmann::ordered_json::object();
        Writer w{&obj};
        // The visitor only reads; fields() is one template for reading and writing.
        const_cast<T&>(v).fields(w);
        return obj;
    } else {
        static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_arithmetic_v<T>,
                      "not a JSON field type");
        return nlohmann::ordered_json(v);
    }
}

template <class T>
void fromValue(const nlohmann::json& j, T& v, const std::string& where);

struct Reader {
    const nlohmann::json* in;
    const std::string* where;
    template <class T>
    void operator()(const char* key, T& v) {
        const auto it = in->find(key);
        if (it == in->end() || it->is_null()) return;
        fromValue(*it, v, where->empty() ? std::string(key) : *where + "." + key);
    }
    template <class T>
    void operator()(const char* key, T& v, OmitWhenAbsent) {
        (*this)(key, v);
    }
};

[[noreturn]] inline void fault(JsonError::Kind kind, const std::string& where, const char* expected) {
    throw JsonError(kind, where,
                    "JSON value " + (where.empty() ? std::string("at the top") : "\"" + where + "\"") + " is not " +
                        expected);
}

template <class T>
void fromValue(const nlohmann::json& j, T& v, const std::string& where) {
    using Kind = JsonError::Kind;
    if constexpr (IsOptional<T>::value) {
        typename T::value_type inner{};
        fromValue(j, inner, where);
        v = std::move(inner);
    } else if constexpr (IsVector<T>::value) {
        if (!j.is_array()) fault(Kind::WrongKind, where, "a list");
        T list;
        list.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            typename T::value_type e{};
            if (!j[i].is_null()) fromValue(j[i], e, where + "[" + std::to_string(i) + "]");
            list.push_back(std::move(e));
        }
        v = std::move(list);
    } else if constexpr (Record<T>) {
        if (!j.is_object()) fault(Kind::WrongKind, where, "an object");
        Reader r{&j, &where};
        v.fields(r);
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string()) fault(Kind::WrongKind, where, "a text");
        v = j.get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) fault(Kind::WrongKind, where, "true or false");
        v = j.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        if (j.is_number_unsigned()) {
            const auto u = j.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<T>::max()))
                fault(Kind::OutOfRange, where, "a number in range");
            v = static_cast<T>(u);
        } else if (j.is_number_integer()) {
            const auto s = j.get<int64_t>();
            if (s < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                s > static_cast<int64_t>(std::numeric_limits<T>::max()))
                fault(Kind::OutOfRange, where, "a number in range");
            v = static_cast<T>(s);
        } else {
            fault(Kind::WrongKind, where, "a whole number");
        }
    } else {
        static_assert(std::is_floating_point_v<T>, "not a JSON field type");
        if (!j.is_number()) fault(Kind::WrongKind, where, "a number");
        v = j.get<T>();
    }
}

template <class T>
void fill(T& v);

struct Filler {
    template <class T>
    void operator()(const char*, T& v) {
        fill(v);
    }
    // Absent is what such a field means to say.
    template <class T>
    void operator()(const char*, T&, OmitWhenAbsent) {}
};

template <class T>
void fill(T& v) {
    if constexpr (IsOptional<T>::value) {
        if (!v) v.emplace();
        fill(*v);
    } else if constexpr (IsVector<T>::value) {
        for (auto& e : v) fill(e);
    } else if constexpr (Record<T>) {
        Filler f;
        v.fields(f);
    }
}

}  // namespace jsondetail

// Json::write(record) and Json::read<Record>(text).
struct Json {
    Json() = delete;

    // A document already parsed (see parse()).
    using Document = nlohmann::json;

    // What an object that gives a key twice means. LastWins is JSON's common reading; Unique
    // refuses the text (JsonError RepeatedKey, naming the key), for a reader that must not
    // see a value that another reader of the same text would see differently.
    enum class Keys { LastWins, Unique };

    template <jsondetail::Record R>
    static std::string write(const R& record) {
        return jsondetail::toValue(record).dump();
    }

    // The text as a JSON document of any kind; throws JsonError (NotJson, or RepeatedKey).
    static Document parse(std::string_view text, Keys keys = Keys::LastWins) {
        try {
            if (keys == Keys::LastWins) return Document::parse(text);
            // The keys seen so far in each object that is open, innermost last.
            std::vector<std::vector<std::string>> open;
            return Document::parse(text, [&open](int, nlohmann::json::parse_event_t event, Document& parsed) {
                using Event = nlohmann::json::parse_event_t;
                if (event == Event::object_start) {
                    open.emplace_back();
                } else if (event == Event::object_end) {
                    open.pop_back();
                } else if (event == Event::key) {
                    auto& seen = open.back();
                    const std::string& key = parsed.get_ref<const std::string&>();
                    for (const std::string& k : seen) {
                        if (k == key) throw JsonError(JsonError::Kind::RepeatedKey, key, "JSON object repeats the key \"" + key + "\"");
                    }
                    seen.push_back(key);
                }
                return true;
            });
        } catch (const nlohmann::json::exception& e) {
            throw JsonError(JsonError::Kind::NotJson, "", std::string("JSON parse error: ") + e.what());
        }
    }

    // For a reader that looks at the document itself before or after the record.
    template <jsondetail::Record R>
    static R readDocument(const Document& doc) {
        R record{};
        jsondetail::fromValue(doc, record, "");
        return record;
    }

    template <jsondetail::Record R>
    static R read(const std::string& text, Keys keys = Keys::LastWins) {
        return readDocument<R>(parse(text, keys));
    }

    template <jsondetail::Record R>
    static R read(const char* text) {
        return read<R>(std::string(text));
    }

    // Absent text is no JSON at all.
    template <jsondetail::Record R>
    static R read(const OptString& text) {
        if (!text) throw JsonError(JsonError::Kind::NotJson, "", "JSON parse error: no text");
        return read<R>(*text);
    }

    // Gives every absent text, nested record and list of `record` its empty form, all the way
    // down, so that a writer sends every key with a value. Fields marked omitWhenAbsent stay as
    // they are.
    template <jsondetail::Record R>
    static void fillAbsent(R& record) {
        jsondetail::fill(record);
    }
};

}  // namespace vantrel::protocol
