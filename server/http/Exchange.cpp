/*
 * Looks up query parameters and headers of a Request by linear scan. Query keys must match
 * exactly, header names in any letter case, and a found value is returned as a view, not a copy.
 */
#include "server/http/Exchange.h"

#include <algorithm>
#include <cctype>

namespace vantrel::server {
namespace {

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower() is undefined for negative values other than EOF, which a plain char may
               // hold.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::size_t Request::count(std::string_view key) const {
    return static_cast<std::size_t>(
        std::count_if(query.begin(), query.end(), [&](const auto& kv) { return kv.first == key; }));
}

std::optional<std::string_view> Request::param(std::string_view key) const {
    for (const auto& [k, v] : query) {
        if (k == key) return v;
    }
    return std::nullopt;
}

std::string_view Request::header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (sameName(k, name)) return v;
    }
    return {};
}

}  // namespace vantrel::server
