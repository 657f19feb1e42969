// An exclusive lock on a file, held by this process for the object's life: what keeps a second
// server off a SQLite database that one already serves.
//
// Two servers on one file would each keep a board of their own in memory and answer from it, so
// the board would split even though every commit succeeds. The lock is flock(2) on the database
// file itself, so another path to the same file (a link, another spelling) meets it too, and the
// system lets it go when the process ends in any way, kill -9 included. SQLite's own locks are of
// another kind (fcntl) and never meet it: the moderator's tools open the file as before.
//
// Keep the object alive until the database's connections are closed: closing any descriptor of
// a file drops the process's fcntl locks on it, SQLite's among them.
#pragma once

#include <string>

namespace vantrel::server {

class FileLock {
public:
    // Locks `path`, creating it (empty) when it does not exist. Throws StoreError when another
    // process holds the lock or the file cannot be opened.
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace vantrel::server
