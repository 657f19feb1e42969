// Test runs keep off the player's default server address: whatever answers there on a
// developer's machine must neither receive a test's scores nor change a test's run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/GameFixture.h"
#include "tests/support/OfflineServers.h"
#include "tests/support/RunExe.h"
#include "tests/support/ScratchDir.h"

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// The "Request: URL" lines of a log: where the game sent something.
std::vector<std::string> requests(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind("Request: ", 0) == 0) out.push_back(l.substr(9));
    return out;
}

void expectOffline(const std::vector<std::string>& sent, bool allAtRefusedPort) {
    const std::string refused = testsupport::refusedPort().url() + "/";
    size_t atRefused = 0;
    for (const auto& url : sent) {
        EXPECT_EQ(url.find("127.0.0.1:8080"), std::string::npos) << url;
        atRefused += url.rfind(refused, 0) == 0;
    }
    EXPECT_GE(atRefused, 1u) << "the game sent nothing to the refusing port";
    if (allAtRefusedPort) {
        EXPECT_EQ(atRefused, sent.size());
    }
}

}  // namespace

// Held bound but not listening: a connection is refused at once, and nobody else can take the
// port to listen on it, not even with address reuse asked for.
TEST(OfflineServers, HeldPortRefusesAndCannotBeTaken) {
    const int port = testsupport::refusedPort().port();
    const sockaddr_in a = loopback(port);

    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    EXPECT_NE(::connect(client, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(errno, ECONNREFUSED);
    ::close(client);

    const int other = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(other, 0);
    const int one = 1;
    ::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    EXPECT_NE(::bind(other, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    ::close(other);
}

// The executable, as the scenarios run it: its requests all go to the refusing port.
TEST(OfflineServers, ExecutableRunsSendOnlyToTheRefusingPort) {
    const testsupport::ScratchDir dir("offline-run");
    const auto log = dir / "run.log";
    const auto r = testsupport::runExe("--headless --no-render --frames 130 --data-dir " + (dir / "data").string() +
                                       " --log " + log.string());
    ASSERT_EQ(r.code, 0) << r.out;
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    expectOffline(requests(lines), true);
}

// The game in this process: the settings point at the refusing port before each test, so a
// test that went back to the player's defaults before this one leaves nothing behind.
class OfflineGame : public testsupport::GameTest {};

TEST_F(OfflineGame, RequestsNeverGoToTheDefaultAddress) {
    frames(130);
    // The ads list may go to a server another test of this executable started for itself.
    expectOffline(requests(capture_.lines()), false);
}
