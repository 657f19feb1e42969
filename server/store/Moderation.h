// What an operator changes on the boards, and the record each change leaves behind.
//
// A moderation is committed like a batch of submissions: by the store, in one transaction with
// its audit row, so an audit row exists exactly for each change that took effect. On a shared
// store the same transaction tells every server process which uid changed; each then reads that
// uid's rows again and puts its boards in step.
#pragma once

#include "server/store/Store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::server {

struct Moderation {
    enum class Kind { Remove, Reset, Rename, Ban, Unban };
    Kind kind = Kind::Remove;
    std::string uid;
    // Remove, Reset and Rename: this app only, or every app of the uid when empty. A ban is for
    // the uid in every app.
    std::optional<std::int32_t> appId;
    std::string username;  // Rename: the new name, already cleaned
};

// One line of the audit log. `before` and `after` are JSON texts.
struct AuditEntry {
    std::int64_t id = 0;  // given by the store, increasing
    std::int64_t at = 0;  // seconds since 1970 (UTC)
    std::string who;      // "operator 203.0.113.7", "cli root"
    std::string action;   // "remove", "reset", "rename", "ban", "unban", "ads"
    std::string subject;  // the uid, or "ads 42"
    std::string before;
    std::string after;
};

// A player's row as the console shows it: the stored record and when it was submitted.
struct PlayerRow {
    PlayerRecord record;
    std::int64_t firstAt = 0;  // seconds since 1970; 0 for rows older than these columns
    std::int64_t lastAt = 0;
    bool banned = false;
};

// What a moderation found and left: the uid's rows in the apps it touched, and its ban.
struct ModerationOutcome {
    std::vector<PlayerRecord> before;
    std::vector<PlayerRecord> after;
    bool bannedBefore = false;
    bool bannedAfter = false;
    AuditEntry audit;
    // False when there was nothing to change (no such player; a ban already in place): nothing
    // was written and no audit row was made.
    bool changed() const { return before != after || bannedBefore != bannedAfter; }
};

// The console's search: a LIKE (or ILIKE) pattern, escaped by a backslash, that finds `text`
// anywhere, its own %, _ and backslashes taken literally.
std::string containsPattern(std::string_view text);

// "remove", "reset", ...
const char* actionName(Moderation::Kind kind);

// The JSON text an audit row keeps of a uid's state: its rows (app, name, best) and its ban.
std::string describeState(const std::vector<PlayerRecord>& rows, bool banned);

// The rows `m` leaves of `before` (the uid's rows, one per app): what the store writes.
std::vector<PlayerRecord> moderated(const Moderation& m, const std::vector<PlayerRecord>& before);

// Which uid a change to the players came from, as the shared store's messages carry it.
std::string moderationMessage(std::string_view uid);
// The uid of a moderation message; empty for any other text.
std::string moderatedUidOf(std::string_view payload);

}  // namespace vantrel::server
