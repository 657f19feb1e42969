/*
 * Hands lines from callers to a single writer thread through a buffer guarded by the mutex. The
 * thread swaps the buffer out under the lock and does its stream calls after releasing it, so a
 * slow stream delays the writer and not the callers.
 */
#include "server/http/AccessLog.h"

#include <chrono>

namespace vantrel::server {

AccessLog::AccessLog(std::FILE* out, std::size_t maxPending)
    : out_(out), maxPending_(maxPending), writer_([this] { run(); }) {}

AccessLog::~AccessLog() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
}

void AccessLog::write(std::string_view line) {
    std::lock_guard lock(mutex_);
    if (pending_.size() + line.size() + 1 > maxPending_) {
        ++dropped_;
        return;
    }
    pending_.append(line);
    pending_.push_back('\n');
}

void AccessLog::run() {
    std::string batch;
    for (bool last = false; !last;) {
        std::size_t dropped = 0;
        {
            std::unique_lock lock(mutex_);
            // write() never signals: the 50 ms timeout paces the batches, and only the destructor
            // cuts it short.
            wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping_; });
            // Read under the same lock as the swap, so lines added before the stop are in the last
            // batch.
            last = stopping_;
            batch.swap(pending_);
            std::swap(dropped, dropped_);
        }
        if (!batch.empty()) std::fwrite(batch.data(), 1, batch.size(), out_);
        if (dropped) std::fprintf(out_, "vantrel-server: %zu access lines dropped (the log is too slow)\n", dropped);
        std::fflush(out_);
        batch.clear();
    }
}

}  // namespace vantrel::server
