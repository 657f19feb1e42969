// The shared store: one PostgreSQL database that several server processes use at once.
//
// Every process keeps its own board in memory, so each must hear of the others' writes. A
// commit carries its rows in NOTIFY messages on one channel; PostgreSQL delivers them to every
// listener only when the transaction commits, and in commit order, which is exactly the order
// the boards must apply them in. A short refresh would instead scan for changed rows, and
// change markers taken from a sequence become visible out of order under concurrent commits,
// so a poller can skip one; the messages have neither problem and cost nothing when idle.
// The store sends them with each commit; a NotificationFollower hears them (follow()).
//
// Durability: synchronous_commit is left at the server's setting (on by default), so a commit
// returns once PostgreSQL has flushed it.
#pragma once

#include "server/store/Store.h"
#include "server/store/postgres/NotificationFollower.h"

#include <pqxx/connection>

#include <memory>
#include <mutex>

namespace vantrel::server {

class PostgresStore final : public Store {
public:
    // Connects (libpq keyword=value `conninfo`) and brings the schema to the current version.
    // `display` names the database in messages (no password).
    PostgresStore(std::string conninfo, std::string display);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    void loadAll(const std::function<void(const PlayerRecord&)>& visit) override;
    void commit(std::span<const PlayerRecord> rows) override;
    bool lastCommitFollowed() override;
    std::vector<PlayerRecord> top(std::int32_t appId, int n, bool verified = false) override;
    std::size_t remove(std::string_view uid, std::optional<std::int32_t> appId) override;
    bool healthy() override;
    std::vector<std::int64_t> claimOrder(std::size_t n) override;
    void follow(std::function<void(std::span<const PlayerRecord>)> onRows,
                std::function<void(const std::string& uid)> onModerated) override;

    ModerationOutcome moderate(const Moderation& m, const std::string& who, std::int64_t now) override;
    std::vector<PlayerRecord> rowsOf(std::string_view uid) override;
    std::vector<std::string> bannedUids() override;
    bool isBanned(std::string_view uid) override;
    std::vector<PlayerRow> players(std::int32_t appId, std::size_t offset, std::size_t limit,
                                   std::string_view query) override;
    std::vector<PlayerRecord> leadingVerified(std::int32_t appId, std::size_t n) override;
    std::vector<PlayerRow> player(std::string_view uid) override;
    std::vector<AuditEntry> audit(std::size_t offset, std::size_t limit) override;
    void appendAudit(AuditEntry& entry) override;
    void openSession(std::string_view key, std::int64_t now) override;
    bool touchSession(std::string_view key, std::int64_t now, std::int64_t idle) override;
    void closeSession(std::string_view key) override;

    static constexpr int kSchemaVersion = 3;

private:
    pqxx::connection& writer();  // reconnects after a lost connection
    void migrate();

    const std::string conninfo_;
    const std::string display_;
    std::unique_ptr<pqxx::connection> writer_;

    std::mutex probeMutex_;
    std::unique_ptr<pqxx::connection> probe_;

    // The console's connection, so its reads never queue behind a batch.
    template <typename F>
    void onConsole(const char* what, F&& f);
    std::mutex consoleMutex_;
    std::unique_ptr<pqxx::connection> console_;

    std::unique_ptr<NotificationFollower> follower_;

    // This process's row messages: how many its writer connection (`ownPid`) sent, and how many
    // of those the follower has handed on. A new writer connection or follower starts both again.
    struct OwnMessages {
        int ownPid = 0;
        std::uint64_t sent = 0;
        std::uint64_t heard = 0;
    };
    std::mutex ownMutex_;
    OwnMessages own_;
};

}  // namespace vantrel::server
