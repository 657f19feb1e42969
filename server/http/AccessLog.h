// Access lines written to a stream off the request path: callers append to a buffer, and one
// thread writes it out every few milliseconds, so a request never waits on the log's file.
// A line reaches the stream at most about 50 ms after it was added, and everything is written
// by the destructor. A stream that cannot keep up loses lines (counted, and reported) rather
// than holding memory without bound.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace vantrel::server {

class AccessLog {
public:
    explicit AccessLog(std::FILE* out, std::size_t maxPending = 8 << 20);
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    // Adds one line; `line` holds no line break.
    void write(std::string_view line);

private:
    void run();

    std::FILE* out_;
    const std::size_t maxPending_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    std::size_t dropped_ = 0;
    bool stopping_ = false;
    std::thread writer_;
};

}  // namespace vantrel::server
