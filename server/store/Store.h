// Where the board's players are kept between runs of the server.
//
// A store holds one row per (appId, uid). The server reads every row once at start to fill the
// in-memory board, then only writes: all reads of the hot path come from memory. Every write is
// a batch of rows committed in one transaction, and `commit` returns only once that transaction
// is durable, which is what lets the server acknowledge a submission.
//
// A store is used from one thread at a time, except `healthy` and `writeHealth`, which may be
// called from any thread at any time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::server {

struct Moderation;
struct ModerationOutcome;
struct AuditEntry;
struct PlayerRow;

struct PlayerRecord {
    std::int32_t appId = 0;
    std::string uid;
    std::string username;
    std::int32_t best = 0;
    // Orders equal bests: the smaller value reached its best first. Assigned by the server,
    // increasing across all apps; kept by the store as it is given.
    std::int64_t reached = 0;
    // A verified best (a replay the verifier played to this score), kept apart from the
    // claimed best of the same (appId, uid) under the same rules.
    bool verified = false;

    bool operator==(const PlayerRecord&) const = default;
};

// Any failure of the store (cannot open, cannot write, corrupt file). The batch that raised it
// was not written.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a store can tell of its writes without writing: nothing wrong, or a problem.
struct WriteHealth {
    std::string problem;  // empty, or a few fixed words that /healthz shows to anyone
    std::string detail;   // for the operator's log: which file, what follows
    bool ok() const { return problem.empty(); }
};

class Store {
public:
    virtual ~Store() = default;

    // Calls `visit` once for every stored row, in no particular order.
    virtual void loadAll(const std::function<void(const PlayerRecord&)>& visit) = 0;

    // Applies every row of `rows`, in order, in one transaction: a row for a new (appId, uid)
    // (the claimed and the verified bests each by their own, as `verified` says)
    // is inserted as given; for a known one the name is replaced, and the best and `reached`
    // are replaced only when the row's best is higher, so a best never goes down (an equal
    // best keeps the smaller `reached`). Either all
    // rows are durable when this returns, or it throws StoreError and none is written.
    virtual void commit(std::span<const PlayerRecord> rows) = 0;

    // For a store that syncs apart from writing: `write` does what `commit` does but may return
    // before the rows are durable, and `sync` returns once every row written before it began
    // is; both from the committing thread's side, `sync` on a thread of its own. The writer then
    // goes on with its next batch while the last one reaches the disk. A store that cannot (the
    // default) writes each commit durably and syncs nothing.
    virtual bool syncsApart() const { return false; }
    virtual void write(std::span<const PlayerRecord> rows) { commit(rows); }
    // Throws StoreError when rows written since the last sync may not be on disk; the store
    // then refuses every later write as well, until it is opened again.
    virtual void sync() {}

    // After `commit`, from the thread that committed: true when `follow`'s `onRows` has already
    // been handed every row of that commit, and so perhaps the later commits of other processes
    // too. The committer then leaves the rows to the follower: applying them again itself would
    // put an older name back over a newer one. False whenever it cannot be told.
    virtual bool lastCommitFollowed() { return false; }

    // The best `n` rows of `appId`, of the claimed bests or of the verified ones: highest best
    // first, equal bests by smaller `reached`.
    virtual std::vector<PlayerRecord> top(std::int32_t appId, int n, bool verified = false) = 0;

    // Deletes the player `uid` (both bests) from `appId`, or from every app when `appId` is
    // empty. Returns the number of rows deleted.
    virtual std::size_t remove(std::string_view uid, std::optional<std::int32_t> appId) = 0;

    // True when the store answers a trivial query now.
    virtual bool healthy() = 0;

    // Whether a write can succeed now, as far as the store can tell without writing one: the
    // database reachable (all that the default asks, through `healthy`) and whatever else the
    // store knows of itself.
    virtual WriteHealth writeHealth() {
        if (healthy()) return {};
        return {"the database does not answer", ""};
    }

    // About how many rows loadAll will visit, so that the boards can be sized before they fill;
    // 0 when the store cannot tell cheaply.
    virtual std::size_t rowCountHint() { return 0; }

    // For a store that several server processes share.
    //
    // Order values for `n` new rows, increasing and unique across every process of the store,
    // so equal bests rank the same everywhere. Empty when this process is the only writer:
    // the caller then counts for itself.
    virtual std::vector<std::int64_t> claimOrder(std::size_t n) {
        (void)n;
        return {};
    }

    // Hands `onRows` the rows that any process (this one included) commits, soon after each
    // commit and in commit order, from a thread of the store's; after a lost connection it is
    // given every stored row again. Listening has begun when this returns, so a caller that
    // then reads every row misses nothing. An empty function ends the delivery and waits for a
    // call in progress. A store with one process never calls `onRows`.
    //
    // `onModerated`, when given, gets the uid of every moderation that any process or tool
    // commits (this one included), within a second, from a thread of the store's; an empty uid
    // means that any uid may have changed (the delivery was interrupted).
    virtual void follow(std::function<void(std::span<const PlayerRecord>)> onRows,
                        std::function<void(const std::string& uid)> onModerated = {}) {
        (void)onRows;
        (void)onModerated;
    }

    // Moderation (Moderation.h), from the thread that commits, or from a tool.
    //
    // Applies `m` and its audit row (by `who`, at `now`) in one transaction, which on a shared
    // store also tells every process that the uid changed. Writes nothing when there is nothing
    // to change. Throws StoreError.
    virtual ModerationOutcome moderate(const Moderation& m, const std::string& who, std::int64_t now);
    // The uid's rows, one per app that has it.
    virtual std::vector<PlayerRecord> rowsOf(std::string_view uid);
    // Every banned uid; whether one is.
    virtual std::vector<std::string> bannedUids();
    virtual bool isBanned(std::string_view uid);

    // The operator's console, from any thread: reads and its own small writes, on a connection
    // of their own so they never wait on a batch in progress. Throw StoreError.
    //
    // Players of `appId` in board order, `limit` from `offset`; with a `query`, only those whose
    // uid is the query or whose name contains it (letters in any case). Banned players too,
    // marked.
    // The best `n` verified bests of `appId`, highest first (the leading entries of a verified
    // board, read again after a moderation).
    virtual std::vector<PlayerRecord> leadingVerified(std::int32_t appId, std::size_t n);
    virtual std::vector<PlayerRow> players(std::int32_t appId, std::size_t offset, std::size_t limit,
                                           std::string_view query);
    // The uid's rows in every app.
    virtual std::vector<PlayerRow> player(std::string_view uid);
    // The audit log, newest first.
    virtual std::vector<AuditEntry> audit(std::size_t offset, std::size_t limit);
    // An audit row of a change made outside the boards (the house ads); sets its id.
    virtual void appendAudit(AuditEntry& entry);
    // Console sessions, kept by a digest of their secret (never the secret itself) with the time
    // of their last use (`now`, in milliseconds since 1970), so that every process of a shared
    // store knows them.
    virtual void openSession(std::string_view key, std::int64_t now);
    // True, and the last use set to `now`, when the session exists and was last used less than
    // `idle` milliseconds ago; expired ones are deleted.
    virtual bool touchSession(std::string_view key, std::int64_t now, std::int64_t idle);
    virtual void closeSession(std::string_view key);
};

// Opens the store that `location` names, creating or migrating its schema: a file path opens
// the embedded SQLite store, a "postgresql://" connection string a PostgreSQL database, with
// `password` when it is not empty (else libpq's own sources: PGPASSWORD, ~/.pgpass). Throws
// StoreError.
std::unique_ptr<Store> openStore(const std::string& location, const std::string& password = {});

// How `location` may be shown in a log: a PostgreSQL string without any password.
std::string describeStore(const std::string& location);

}  // namespace vantrel::server
