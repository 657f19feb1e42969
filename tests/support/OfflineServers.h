#pragma once
// Where the game's servers are while it is tested or measured: a loopback port this process holds
// bound but never listens on. Every connection to it is refused at once, and no other program
// can take the port while the holder lives, so a run talks to nothing on the machine that it
// did not start itself (a developer's own server on the default address stays untouched).
//   refusedPort()          - the process's held port
//   offlineServers()       - the settings keys that point both servers at it
//   offlineSettingsFile()  - a scratch settings file of just those keys, for the executable
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/ScratchDir.h"

namespace testsupport {

class RefusedPort {
public:
    RefusedPort() {
        // No SO_REUSEADDR: with it, another socket that also asks for reuse could bind the
        // same port and listen on it.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) throw std::runtime_error("socket");
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ::close(fd_);
            throw std::runtime_error("bind on loopback");
        }
        port_ = ntohs(a.sin_port);
    }
    ~RefusedPort() { ::close(fd_); }
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

inline const RefusedPort& refusedPort() {
    static const RefusedPort port;
    return port;
}

inline nlohmann::json offlineServers() {
    const std::string url = refusedPort().url();
    return {{"scoreServerUrl", url}, {"adsServerUrl", url}};
}

// Readable by everyone (it holds two addresses and no secret): a test may run the executable as
// an unprivileged user, and a file it cannot read would leave it on the player's defaults.
inline const std::string& offlineSettingsFile() {
    static const ScratchDir dir{"offline"};
    static const std::string path = [] {
        namespace fs = std::filesystem;
        const fs::path p = dir / "settings.json";
        std::ofstream(p) << offlineServers().dump();
        fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
        return p.string();
    }();
    return path;
}

}  // namespace testsupport
