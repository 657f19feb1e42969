// console_stack: stands up what the console's browser tests talk to, and takes it down again.
//
//   console_stack sqlite     one vantrel-server on a SQLite file
//   console_stack postgres   two instances on a throwaway PostgreSQL cluster behind the shipped
//                            nginx site with its console block opened
//
// Each serves a copy of the shipped ads folder and a console with a fresh operator password.
// Prints one JSON line on stdout ({"url", "instances", "operatorPassword", "servicePassword",
// "adsFile", "db"}) once everything answers, then runs until its standard input closes (the
// test ended, however it ended) and stops it all. Exits 77 when the mode cannot run here.
#include "support/PgCluster.h"
#include "support/ServerProcess.h"
#include "support/TempDir.h"
#include "support/TestNginx.h"

#include <nlohmann/json.hpp>

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

using namespace vantrel::server::testing;

namespace {

std::string randomPassword() {
    unsigned char bytes[12];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) throw std::runtime_error("getrandom");
    std::string out;
    for (unsigned char b : bytes) out += "abcdefghijklmnopqrstuvwxyz234567"[b & 31];
    return out;
}

void writePrivate(const std::string& path, const std::string& text) {
    std::ofstream(path) << text << "\n";
    ::chmod(path.c_str(), 0600);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "sqlite";
    if (mode != "sqlite" && mode != "postgres") {
        std::fprintf(stderr, "console_stack: sqlite or postgres\n");
        return 2;
    }
    if (mode == "postgres") {
        for (const std::string& why : {PgCluster::unavailable(), TestNginx::unavailable()}) {
            if (!why.empty()) {
                std::fprintf(stderr, "console_stack: %s\n", why.c_str());
                return 77;
            }
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    try {
        TempDir dir;
        ::chmod(dir.path().c_str(), 0755);
        const std::string ads = dir.file("ads");
        std::filesystem::copy(VANTREL_SERVER_ADS_DIR, ads, std::filesystem::copy_options::recursive);
        const std::string servicePassword = randomPassword(), operatorPassword = randomPassword();
        writePrivate(dir.file("operator-password"), operatorPassword);
        std::vector<std::string> args = {"--ads", ads + "/ads.json", "--operator-password-file",
                                         dir.file("operator-password"), "--address-rate", "0",
                                         // The console's pages work on the scores sent.
                                         "--board", "claimed"};
        std::map<std::string, std::string> env = {{"VANTREL_SERVICE_PASSWORD", servicePassword}};
        std::string db;
        if (mode == "sqlite") {
            db = dir.file("scores.db");
        } else {
            db = PgCluster::shared().freshDatabase();
            writePrivate(dir.file("db-password"), PgCluster::kPassword);
            args.insert(args.end(), {"--db-password-file", dir.file("db-password"), "--trusted-proxy", "127.0.0.1"});
        }
        args.insert(args.end(), {"--db", db});

        std::vector<std::unique_ptr<ServerProcess>> servers;
        for (int i = 0; i < (mode == "sqlite" ? 1 : 2); ++i) {
            servers.push_back(std::make_unique<ServerProcess>(dir, args, env));
            if (!servers.back()->listening()) throw std::runtime_error("a server did not start: " + servers.back()->log());
        }
        std::unique_ptr<TestNginx> proxy;
        std::vector<std::string> instances;
        for (const auto& s : servers) instances.push_back("http://127.0.0.1:" + std::to_string(s->port()));
        std::string url = instances.front();
        if (mode == "postgres") {
            proxy = std::make_unique<TestNginx>(dir, std::vector<int>{servers[0]->port(), servers[1]->port()}, true);
            if (!proxy->running()) throw std::runtime_error("nginx did not start: " + proxy->errorLog());
            url = "http://127.0.0.1:" + std::to_string(proxy->port());
        }
        std::cout << nlohmann::json{{"url", url}, {"instances", instances}, {"operatorPassword", operatorPassword},
                                    {"servicePassword", servicePassword}, {"adsFile", ads + "/ads.json"}, {"db", db}}
                         .dump()
                  << std::endl;
        // Until the test closes its end of the pipe.
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        for (auto& s : servers) {
            s->signal(SIGTERM);
            s->wait();
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "console_stack: %s\n", e.what());
        return 1;
    }
}
