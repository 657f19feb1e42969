/*
 * Listens for the notifications of a shared store on a connection and thread of its own and hands
 * what they carry to the callbacks. The constructor opens the connection itself, so listening has
 * begun and a first failure is reported before the thread starts. From then on `run` waits for
 * messages, and after an error it drops the connection, reconnects and delivers every stored row
 * again.
 */
#include "server/store/postgres/NotificationFollower.h"

#include "server/store/Moderation.h"

#include "server/store/postgres/PlayersTable.h"
#include "server/store/postgres/RowMessages.h"

#include <pqxx/pqxx>

#include <chrono>
#include <utility>
#include <vector>

namespace vantrel::server {

// Holds references to the follower's callbacks, not copies, so it must not outlive the follower.
class NotificationFollower::Receiver final : public pqxx::notification_receiver {
public:
    Receiver(pqxx::connection& c, const OnRows& onRows, const OnModerated& onModerated, const OnHeard& onHeard)
        : pqxx::notification_receiver(c, postgres::kRowsChannel), onRows_(onRows), onModerated_(onModerated),
          onHeard_(onHeard) {}
    void operator()(const std::string& payload, int backendPid) override {
        // A leading brace marks a moderation message, as `moderationMessage` writes it; other
        // payloads are read as rows.
        if (payload.starts_with('{')) {
            if (const std::string uid = moderatedUidOf(payload); !uid.empty() && onModerated_) onModerated_(uid);
            return;
        }
        const auto rows = postgres::rowsOfMessage(payload);
        if (!rows.empty()) onRows_(rows);
        // Called after `onRows_`, so whoever learns of this backend's pid can rely on the
        // message's rows having been handed over.
        if (onHeard_) onHeard_(backendPid);
    }

private:
    const OnRows& onRows_;
    const OnModerated& onModerated_;
    const OnHeard& onHeard_;
};

NotificationFollower::NotificationFollower(std::string conninfo, const std::string& display, OnRows onRows,
                                           OnModerated onModerated, OnHeard onHeard)
    : conninfo_(std::move(conninfo)), onRows_(std::move(onRows)), onModerated_(std::move(onModerated)),
      onHeard_(std::move(onHeard)) {
    try {
        open();
    } catch (const std::exception& e) {
        throw StoreError("cannot open the database " + display + ": " + e.what());
    }
    thread_ = std::thread([this] { run(); });
}

// Must not run from within a callback, since the thread would then be joining itself.
NotificationFollower::~NotificationFollower() {
    following_ = false;
    if (thread_.joinable()) thread_.join();
}

void NotificationFollower::open() {
    // The receiver refers to the old connection, so it has to go before that connection is
    // replaced.
    receiver_.reset();
    conn_ = postgres::connect(conninfo_);
    receiver_ = std::make_unique<Receiver>(*conn_, onRows_, onModerated_, onHeard_);
}

void NotificationFollower::close() {
    receiver_.reset();
    conn_.reset();
}

void NotificationFollower::run() {
    constexpr std::size_t kReloadChunk = 10000;
    while (following_) {
        try {
            // Skipped on the first pass, as the constructor has already connected.
            if (!conn_) {
                // Listening starts before the read: a row committed in between may arrive twice,
                // but is not missed.
                open();
                std::vector<PlayerRecord> chunk;
                postgres::readAll(*conn_, [&](const PlayerRecord& r) {
                    chunk.push_back(r);
                    // With 25000 rows, `onRows_` gets 10000, 10000 and then the last 5000 after
                    // the read.
                    if (chunk.size() == kReloadChunk) {
                        onRows_(chunk);
                        chunk.clear();
                    }
                });
                if (!chunk.empty()) onRows_(chunk);
                // Moderations made while no one listened are only in the tables now.
                if (onModerated_) onModerated_({});
            }
            // Waits at most 0.2 seconds, so that a cleared `following_` is noticed even when no
            // message comes.
            conn_->await_notification(0, 200'000);
        } catch (const std::exception&) {
            close();
            // Pauses half a second before the next attempt, in short steps so the destructor is
            // not held up.
            for (int i = 0; i < 5 && following_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    close();
}

}  // namespace vantrel::server
