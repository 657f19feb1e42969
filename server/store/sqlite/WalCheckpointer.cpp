#include "server/store/sqlite/WalCheckpointer.h"

#include "server/store/Store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>

namespace vantrel::server {

WalCheckpointer::WalCheckpointer(const std::string& path, int startAt) : startAt_(std::max(startAt, 1)) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw StoreError("cannot open " + path + " for checkpoints: " + msg);
    }
    // The log may start over only once the database file is synced, and the sync level of the
    // connection that checkpoints decides whether it is.
    sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    thread_ = std::thread([this] { run(); });
}

WalCheckpointer::~WalCheckpointer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    sqlite3_close(db_);
}

void WalCheckpointer::watch(sqlite3* db) {
    // Takes the place of the automatic checkpoint's own hook: the connection checkpoints no more.
    sqlite3_wal_hook(db, &WalCheckpointer::onCommit, this);
}

int WalCheckpointer::onCommit(void* self, sqlite3*, const char*, int frames) {
    static_cast<WalCheckpointer*>(self)->logged(frames);
    return SQLITE_OK;
}

void WalCheckpointer::logged(int frames) {
    bool due;
    {
        std::lock_guard lock(mutex_);
        // Fewer frames than before: the log began again since the last commit.
        logged_ += frames >= frames_ ? frames - frames_ : frames;
        frames_ = frames;
        due = !busy_ && logged_ >= startAt_;
    }
    if (due) wake_.notify_one();
}

void WalCheckpointer::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || logged_ >= startAt_; });
        if (stopping_) return;
        busy_ = true;
        lock.unlock();
        const bool ok = round();
        lock.lock();
        busy_ = false;
        if (ok) {
            // Everything logged until the last pass is in the database now, but for what a
            // reader held back, which the next round finds again.
            logged_ = 0;
        } else if (wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopping_; })) {
            // Another checkpoint was under way (a connection closing), or the disk refused:
            // the next try comes a little later rather than at once.
            return;
        }
    }
}

bool WalCheckpointer::round() {
    int log = 0;
    int copied = 0;
    // Beside the writer. Each pass copies what was logged when it began, and syncs it, so each
    // pass has only what the one before let in, and the last one's sync only the last pages.
    // A writer as fast as the copying keeps some hundreds of pages ahead whatever the number
    // of passes: after kPasses the last pass takes them.
    for (int pass = 0; pass < kPasses; ++pass) {
        if (sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, &log, &copied) != SQLITE_OK) return false;
        if (!syncDatabase()) return false;
        std::lock_guard lock(mutex_);
        if (frames_ - copied <= startAt_ / 8) break;
    }
    // The last few with the writer held back, so that nothing more is logged meanwhile. A reader
    // in the middle of a read may still hold some frames back; then the log goes on growing
    // until a later round, which is all it costs.
    gate_.lockFirst();
    const std::unique_lock held(gate_, std::adopt_lock);
    return sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, &log, &copied) == SQLITE_OK;
}

void WalCheckpointer::Gate::lock() {
    std::unique_lock lock(mutex_);
    free_.wait(lock, [this] { return !held_ && !wanted_; });
    held_ = true;
}

void WalCheckpointer::Gate::lockFirst() {
    std::unique_lock lock(mutex_);
    wanted_ = true;
    free_.wait(lock, [this] { return !held_; });
    wanted_ = false;
    held_ = true;
}

void WalCheckpointer::Gate::unlock() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    free_.notify_all();
}

bool WalCheckpointer::syncDatabase() {
    // A pass that ends behind the log's end leaves its pages unsynced (SQLite syncs only once it
    // has caught up). Synced here, through the connection's own handle: a descriptor of our own,
    // once closed, would drop the locks that SQLite holds on the file.
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return false;
    return file->pMethods->xSync(file, SQLITE_SYNC_NORMAL) == SQLITE_OK;
}

}  // namespace vantrel::server
