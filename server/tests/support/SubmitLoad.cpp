/*
 * Posts scores over HTTP and keeps count of what the server accepted. Each Load thread has its own
 * client and sends through submit(); acked_ is shared under mutex_, while stop_ and count_ are
 * atomic. A test can compare the map from finish() with what the server stored.
 */
#include "support/SubmitLoad.h"

#include "protocol/ScoreMessages.h"
#include "protocol/Wire.h"
#include "support/InProcessServer.h"

#include <chrono>

namespace vantrel::server::testing {

httplib::Result submit(httplib::Client& c, const std::string& uid, int score) {
    protocol::SendScore record;
    record.uid = uid;
    record.username = uid;
    record.score = score;
    record.url = "";
    const std::string path = std::string(protocol::kSubmitScorePath) + "?" + protocol::kAppIdKey + "=" +
                             std::to_string(protocol::kScoreAppId);
    return c.Post(path.c_str(), gameHeaders(), protocol::Json::write(record), "");
}

Load::Load(int port, const std::string& tag, int threads) {
    for (int t = 0; t < threads; ++t) {
        threads_.emplace_back([this, port, tag, t] {
            httplib::Client c("127.0.0.1", port);
            c.set_connection_timeout(1);
            c.set_read_timeout(5);
            for (int i = 0; !stop_ && i < 100000; ++i) {
                // The uid repeats every 50 rounds while the score is the round: uid "TAG-0-7" gets
                // 7, then 57, then 107.
                const std::string uid = tag + "-" + std::to_string(t) + "-" + std::to_string(i % 50);
                const int score = i;
                auto r = submit(c, uid, score);
                // Only a 200 counts as acknowledged; without an answer the thread pauses briefly,
                // so a server that is down is not hammered.
                if (r && r->status == 200) {
                    std::lock_guard lock(mutex_);
                    auto& best = acked_[uid];
                    best = std::max(best, score);
                    ++count_;
                } else if (!r) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
        });
    }
}

Load::~Load() { finish(); }

std::map<std::string, int> Load::finish() {
    stop_ = true;
    // Joined threads are skipped, so the destructor can call this again after a test did.
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    std::lock_guard lock(mutex_);
    return acked_;
}

}  // namespace vantrel::server::testing
