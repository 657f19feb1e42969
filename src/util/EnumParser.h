#pragma once
// Text to enumeration value, the way the platform's enumeration parser reads it with case
// ignored: a member name in any case, or a decimal number, with surrounding white space allowed.
// A number need not name a member ("7" gives RoadType 7), as on the platform; callers that
// index tables with the result check it there.
// Comma-separated flag lists ("Blue, Red") are refused: none of the game's enumerations are
// flags, so a comma only ever means a typing mistake.
//
// An enumeration takes part by specialising EnumNames<T> with a `names` table.
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "src/core/GameTypes.h"

namespace vantrel {

template <class T>
struct EnumNames;  // specialise with: static constexpr std::array<std::pair<std::string_view, T>, N> names

template <>
struct EnumNames<RoadType> {
    static constexpr std::array<std::pair<std::string_view, RoadType>, 5> names{{
        {"Blue", RoadType::Blue},
        {"Green", RoadType::Green},
        {"Red", RoadType::Red},
        {"Orange", RoadType::Orange},
        {"Black", RoadType::Black},
    }};
};

template <>
struct EnumNames<PlayerStatus> {
    static constexpr std::array<std::pair<std::string_view, PlayerStatus>, 3> names{{
        {"Ready", PlayerStatus::Ready},
        {"Play", PlayerStatus::Play},
        {"Death", PlayerStatus::Death},
    }};
};

class EnumParser {
public:
    EnumParser() = delete;

    // Throws std::invalid_argument for an empty or blank text and for a name T does not have
    // ("Requested value '<value>' was not found."), std::out_of_range for a number that T's
    // underlying type cannot hold.
    template <class T>
    static T Parse(std::string value) {
        static_assert(std::is_enum_v<T>, "EnumParser parses enumerations");
        const std::string_view text = trim(value);
        if (text.empty())
            throw std::invalid_argument("Must specify valid information for parsing in the string.");

        const char first = text.front();
        if (std::isdigit(static_cast<unsigned char>(first)) || first == '-' || first == '+')
            return parseNumber<T>(value, text);

        for (const auto& [name, member] : EnumNames<T>::names)
            if (equalsIgnoreCase(name, text)) return member;
        throw notFound(value);
    }

private:
    static std::string_view trim(std::string_view s) {
        const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
        while (!s.empty() && blank(s.front())) s.remove_prefix(1);
        while (!s.empty() && blank(s.back())) s.remove_suffix(1);
        return s;
    }

    static bool equalsIgnoreCase(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }

    static std::invalid_argument notFound(const std::string& value) {
        return std::invalid_argument("Requested value '" + value + "' was not found.");
    }

    template <class T>
    static T parseNumber(const std::string& value, std::string_view text) {
        using U = std::underlying_type_t<T>;
        std::string_view digits = text;
        if (digits.front() == '+') {  // from_chars takes '-' but not '+'
            digits.remove_prefix(1);
            if (digits.empty() || digits.front() == '-') throw notFound(value);
        }
        long long n = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (ec == std::errc::result_out_of_range)
            throw std::out_of_range("Value was either too large or too small for the enumeration: '" + value + "'.");
        if (ec != std::errc() || end != digits.data() + digits.size()) throw notFound(value);
        if (!std::in_range<U>(n))
            throw std::out_of_range("Value was either too large or too small for the enumeration: '" + value + "'.");
        return static_cast<T>(static_cast<U>(n));
    }
};

}  // namespace vantrel
