/*
 * Packs player rows into JSON messages small enough for NOTIFY and unpacks them again; a row has
 * five elements, and a sixth, the number 1, marks a verified best.
 */
#include "server/store/postgres/RowMessages.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <utility>

namespace vantrel::server::postgres {
namespace {

using Json = nlohmann::ordered_json;

// A NOTIFY payload must stay under 8000 bytes.
constexpr std::size_t kPayloadBytes = 7000;

}  // namespace

std::vector<std::string> rowMessages(const std::vector<PlayerRecord>& rows) {
    std::vector<std::string> out;
    Json chunk = Json::array();
    std::size_t bytes = 2;
    for (const PlayerRecord& r : rows) {
        Json item = Json::array({r.appId, r.uid, r.username, r.best, r.reached});
        if (r.verified) item.push_back(1);
        // One byte more for the comma. A chunk at 6950 that meets a size of 60 would reach 7010,
        // so it is closed first; a row too large by itself still gets its own message.
        const std::size_t size = item.dump().size() + 1;
        if (!chunk.empty() && bytes + size > kPayloadBytes) {
            out.push_back(chunk.dump());
            chunk = Json::array();
            bytes = 2;
        }
        chunk.push_back(std::move(item));
        bytes += size;
    }
    if (!chunk.empty()) out.push_back(chunk.dump());
    return out;
}

std::vector<PlayerRecord> rowsOfMessage(const std::string& payload) {
    std::vector<PlayerRecord> rows;
    // Text that is not JSON gives a discarded value instead of an exception, so the result is
    // empty. A malformed row is skipped alone.
    const Json doc = Json::parse(payload, nullptr, false);
    if (!doc.is_array()) return rows;
    for (const Json& item : doc) {
        if (!item.is_array() || item.size() < 5 || item.size() > 6 || !item[0].is_number_integer() ||
            !item[1].is_string() || !item[2].is_string() || !item[3].is_number_integer() ||
            !item[4].is_number_integer() || (item.size() == 6 && item[5] != 1))
            continue;
        rows.push_back({item[0].get<std::int32_t>(), item[1].get<std::string>(), item[2].get<std::string>(),
                        item[3].get<std::int32_t>(), item[4].get<std::int64_t>(), item.size() == 6});
    }
    return rows;
}

}  // namespace vantrel::server::postgres
