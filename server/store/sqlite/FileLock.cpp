/*
 * Takes an exclusive flock on a file when constructed, without waiting for it, turns a failure
 * into a StoreError, and gives the lock up by closing the descriptor.
 */
#include "server/store/sqlite/FileLock.h"

#include "server/store/Store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel::server {

FileLock::FileLock(const std::string& path) {
    // Read-only is enough for flock, and works on a file this process may not write.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw StoreError("cannot open " + path + ": " + std::strerror(errno));
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    // Kept before close, which may set errno anew: the message thrown below is chosen by this
    // value.
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    if (error == EWOULDBLOCK) {
        throw StoreError("another vantrel-server is serving " + path +
                         " (it holds the file's lock): two would split the board, so this one does not start");
    }
    throw StoreError("cannot lock " + path + ": " + std::strerror(error));
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace vantrel::server
