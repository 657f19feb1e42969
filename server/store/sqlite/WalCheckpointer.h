// Copies the write-ahead log back into the database file on a thread and connection of its
// own, so that a commit never carries a checkpoint.
//
// SQLite's own (automatic) checkpoint runs inside whichever commit crosses the log's size, and
// that commit then waits for the copy and a sync of the database file: under a steady stream of
// submissions that halves the rate and sets the slowest answers. A checkpoint on another
// connection runs beside the commits, but alone it never lets the log start over: a writer
// restarts the log only when every frame in it is already in the database, and under constant
// writes some frames always arrived after the checkpoint began. So each round copies the bulk
// beside the writer, then holds the writer back (through `gate`) for the few frames left; the
// writer's next commit then begins the log again from its start.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace vantrel::server {

class WalCheckpointer {
public:
    // Opens its own connection to the database at `path` (already in WAL mode). A round begins
    // once `startAt` frames have been logged since the last one.
    WalCheckpointer(const std::string& path, int startAt);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Installs the log hook on a connection that writes, in place of SQLite's automatic
    // checkpoint, which it turns off there.
    void watch(sqlite3* db);

    // A committer holds this for its transaction, so that the last pass of a round can find the
    // writer idle. The round goes first: a writer that commits back to back would otherwise
    // take the gate again before the round's thread wakes, for one commit after another.
    class Gate {
    public:
        void lock();  // for a committer (BasicLockable)
        void unlock();

    private:
        friend class WalCheckpointer;
        void lockFirst();  // for the round
        std::mutex mutex_;
        std::condition_variable free_;
        bool held_ = false;
        bool wanted_ = false;
    };
    Gate& gate() { return gate_; }

private:
    static int onCommit(void* self, sqlite3* db, const char* schema, int frames);
    void logged(int frames);
    void run();
    // One round; false when SQLite refused it.
    bool round();
    // Syncs the database file, whatever the last pass copied into it.
    bool syncDatabase();

    static constexpr int kPasses = 16;
    const int startAt_;
    sqlite3* db_ = nullptr;
    Gate gate_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    // Frames in the log after the last commit, and how many were logged since the last round.
    int frames_ = 0;
    int logged_ = 0;
    bool busy_ = false;
    std::thread thread_;
};

}  // namespace vantrel::server
