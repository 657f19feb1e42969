// Follows the rows that every server process of one PostgreSQL database commits, on a thread of
// its own: a connection that LISTENs on the rows channel and hands each message's rows on.
//
// Messages are only delivered to a connection that was listening when the writer committed.
// So when the connection is lost the follower connects again, after a pause, and hands on
// every stored row before it listens on: what was committed in between is only in the table
// now.
#pragma once

#include "server/store/Store.h"

#include <pqxx/connection>

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

namespace vantrel::server {

class NotificationFollower {
public:
    using OnRows = std::function<void(std::span<const PlayerRecord>)>;
    // The uid of a moderation message; the empty uid after a lost connection, when any uid may
    // have changed unheard.
    using OnModerated = std::function<void(const std::string& uid)>;
    // After the rows of one message were handed on: the server process that sent it.
    using OnHeard = std::function<void(int backendPid)>;

    // Connects (libpq keyword=value `conninfo`) and listens before it returns, so nothing
    // committed after that is missed; then calls `onRows` from its thread. Throws StoreError,
    // naming the database by `display`, when it cannot connect.
    NotificationFollower(std::string conninfo, const std::string& display, OnRows onRows,
                         OnModerated onModerated = {}, OnHeard onHeard = {});
    // Stops following, waiting for a call of `onRows` in progress.
    ~NotificationFollower();
    NotificationFollower(const NotificationFollower&) = delete;
    NotificationFollower& operator=(const NotificationFollower&) = delete;

private:
    class Receiver;
    void open();
    void close();
    void run();

    const std::string conninfo_;
    const OnRows onRows_;
    const OnModerated onModerated_;
    const OnHeard onHeard_;
    std::unique_ptr<pqxx::connection> conn_;
    std::unique_ptr<Receiver> receiver_;  // goes before `conn_` does
    std::atomic<bool> following_ = true;
    std::thread thread_;
};

}  // namespace vantrel::server
