// Submissions as the game sends them, and a load of them on several connections.
#pragma once

#include <httplib.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::server::testing {

// One submission for appId 1, the uid doubling as the name.
httplib::Result submit(httplib::Client& c, const std::string& uid, int score);

// Submitters on several connections to 127.0.0.1:`port` until told to stop; remembers what was
// acknowledged. Each thread cycles through 50 uids of its own ("TAG-THREAD-N") with rising
// scores.
class Load {
public:
    Load(int port, const std::string& tag, int threads);
    ~Load();
    // Stops the submitters; each uid's highest acknowledged score.
    std::map<std::string, int> finish();
    // Acknowledgements so far.
    std::size_t acknowledged() const { return count_; }

private:
    std::atomic<bool> stop_ = false;
    std::atomic<std::size_t> count_ = 0;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::map<std::string, int> acked_;
};

}  // namespace vantrel::server::testing
