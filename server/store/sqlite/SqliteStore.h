// The embedded store: one SQLite file in WAL mode.
//
// Durability: `commit` syncs the write-ahead log before it returns (synchronous=FULL). The
// server's writer uses `write` and `sync` instead: the same transaction without the sync, then
// an fdatasync of the log on the syncer's thread before anything in it is answered, so the next
// batch is written while this one reaches the disk. Written but not yet synced would already
// survive kill -9 of the server (the log is in the kernel's cache), but not a power cut or a
// kernel crash; an acknowledged score survives both. The log is copied back into the database
// file by a WalCheckpointer, beside the commits.
//
// A database file (or its -wal file) deleted or replaced while the store is open would take
// every later write with it at the next start, though each commit succeeds. So each commit, and
// each look at the write health, compares the files at the path with the ones opened; once
// they differ the store refuses every further commit until it is opened again.
#pragma once

#include "server/store/Store.h"
#include "server/store/sqlite/WalCheckpointer.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace vantrel::server {

class SqliteStore final : public Store {
public:
    // Opens or creates the database at `path` and brings its schema to the current version.
    // The log is copied back into the database file each time `checkpointAt` pages
    // have been logged: small enough that the last pass of a round is short.
    static constexpr int kCheckpointAt = 1000;
    explicit SqliteStore(const std::string& path, int checkpointAt = kCheckpointAt);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    void loadAll(const std::function<void(const PlayerRecord&)>& visit) override;
    void commit(std::span<const PlayerRecord> rows) override;
    // The log is synced by the descriptor of our own, so a batch's sync overlaps the next
    // batch's writing.
    bool syncsApart() const override;
    void write(std::span<const PlayerRecord> rows) override;
    void sync() override;
    std::vector<PlayerRecord> top(std::int32_t appId, int n, bool verified = false) override;
    std::size_t remove(std::string_view uid, std::optional<std::int32_t> appId) override;
    bool healthy() override;
    WriteHealth writeHealth() override;
    std::size_t rowCountHint() override;
    // Another process's moderations (the command line's remove) are found by polling the audit
    // log five times a second on a connection of its own; the rows are only this process's.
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

    // Writes a consistent copy of the database, as of now, to a new file at `path` (which must
    // not exist). Safe while a server writes to the same database.
    void backupTo(const std::string& path);

    // The schema version this build writes.
    static constexpr int kSchemaVersion = 3;

private:
    struct FileIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool known = false;
        bool operator==(const FileIdentity&) const = default;
    };
    static FileIdentity identityOf(const std::string& path);

    void migrate();
    // The rows in one transaction; with `durable`, synced before it returns.
    void upsert(std::span<const PlayerRecord> rows, bool durable);
    // Empty while the files at the path are the ones opened; else, once and for good, what
    // happened, for the log.
    std::string lostFile();

    const std::string path_;
    FileIdentity database_;
    FileIdentity wal_;
    bool readOnly_ = false;
    // What `sync` met, once and for good (as final as a lost file); under lostMutex_.
    std::string unsynced_;
    std::mutex lostMutex_;
    std::string lost_;
    // Empty while writes may go on; else why not (a failed sync, a lost file).
    std::string refusal();

    sqlite3* db_ = nullptr;
    int log_ = -1;  // the -wal file, read-only, for `sync`
    // A second connection for `healthy`, so a health check never waits on a batch in progress
    // on the writer's connection.
    sqlite3* probe_ = nullptr;
    std::mutex probeMutex_;
    // The console's connection: its reads and its sessions never wait on the writer's batch.
    sqlite3* console_ = nullptr;
    std::mutex consoleMutex_;

    std::unique_ptr<WalCheckpointer> checkpointer_;

    void stopPolling();
    std::thread poller_;
    std::mutex pollMutex_;
    std::condition_variable pollStop_;
    bool polling_ = false;
};

}  // namespace vantrel::server
