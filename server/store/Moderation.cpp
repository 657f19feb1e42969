/*
 * Works out what a moderation does to a uid's rows and builds the texts that go with it, without
 * touching a database. `moderated` computes the rows to keep, `describeState` turns a state into
 * audit text, and `moderationMessage` and `moderatedUidOf` are the two ends of one notification.
 */
#include "server/store/Moderation.h"

#include <nlohmann/json.hpp>

namespace vantrel::server {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kModeratedKey = "moderated";

}  // namespace

// The text a_b gives %a\_b%; an empty text gives %%, which matches any name.
std::string containsPattern(std::string_view text) {
    std::string out = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out + "%";
}

const char* actionName(Moderation::Kind kind) {
    switch (kind) {
        case Moderation::Kind::Remove: return "remove";
        case Moderation::Kind::Reset: return "reset";
        case Moderation::Kind::Rename: return "rename";
        case Moderation::Kind::Ban: return "ban";
        case Moderation::Kind::Unban: return "unban";
    }
    return "?";
}

std::string describeState(const std::vector<PlayerRecord>& rows, bool banned) {
    Json list = Json::array();
    for (const PlayerRecord& r : rows) {
        list.push_back({{"appId", r.appId}, {"username", r.username}, {"best", r.best}});
        // Written only when true, so a row without the key is a claimed best.
        if (r.verified) list.back()["verified"] = true;
    }
    // Names are the players' own text: kept as UTF-8, broken bytes replaced.
    return Json{{"rows", list}, {"banned", banned}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// `verified` is not looked at, so a uid's claimed and verified rows are changed alike. Renaming to
// the same name or resetting a best of 0 gives rows equal to `before`, which is how
// ModerationOutcome::changed() sees that nothing happened.
std::vector<PlayerRecord> moderated(const Moderation& m, const std::vector<PlayerRecord>& before) {
    std::vector<PlayerRecord> after;
    for (const PlayerRecord& r : before) {
        const bool hit = !m.appId || *m.appId == r.appId;
        PlayerRecord next = r;
        switch (m.kind) {
            case Moderation::Kind::Remove:
                // Continues the row loop, so the push_back below is skipped and the row is
                // dropped.
                if (hit) continue;
                break;
            case Moderation::Kind::Reset:
                if (hit) next.best = 0;
                break;
            case Moderation::Kind::Rename:
                if (hit) next.username = m.username;
                break;
            case Moderation::Kind::Ban:
            // A ban leaves the rows alone; it shows only in the outcome's ban flags.
            case Moderation::Kind::Unban:
                break;
        }
        after.push_back(std::move(next));
    }
    return after;
}

std::string moderationMessage(std::string_view uid) {
    return Json{{kModeratedKey, std::string(uid)}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string moderatedUidOf(std::string_view payload) {
    // With exceptions off, broken JSON yields a discarded value, which is not an object and so
    // ends as an empty uid.
    const Json doc = Json::parse(payload, nullptr, false);
    if (!doc.is_object()) return {};
    const auto it = doc.find(kModeratedKey);
    if (it == doc.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

}  // namespace vantrel::server
