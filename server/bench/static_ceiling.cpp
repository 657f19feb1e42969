// static_ceiling: the files of one folder, read once and served from memory by vantrel-server's
// own connection layer with the same event loops and workers, as the ceiling the load
// benchmark compares against: what the server costs beyond its handlers.
//
//   static_ceiling DIR PORT [WORKERS] [IO_THREADS]
#include "server/http/HttpServer.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

int main(int argc, char** argv) {
    using namespace vantrel::server;
    if (argc < 3) {
        std::fprintf(stderr, "usage: static_ceiling DIR PORT [WORKERS] [IO_THREADS]\n");
        return 2;
    }
    std::map<std::string, std::string, std::less<>> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string path = "/";
        path += entry.path().filename().string();
        files[path] = ss.str();
    }
    HttpLimits limits;
    const HttpLimits defaults;
    limits.workers = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : defaults.workers;
    limits.ioThreads = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : defaults.ioThreads;
    limits.maxConnectionsPerAddress = 0;
    HttpServer http(limits, [&files](const Request& req, Responder reply) {
        Response res;
        if (const auto it = files.find(req.path); it != files.end()) {
            res.body = it->second;
            res.contentType = "application/json; charset=utf-8";
        } else {
            res.status = 404;
        }
        reply(std::move(res));
    });
    if (!http.bind("127.0.0.1", std::atoi(argv[2]))) return 1;
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::thread signals([&] {
        int sig = 0;
        sigwait(&stop, &sig);
        http.stop();
    });
    std::fprintf(stderr, "static_ceiling: serving %s on 127.0.0.1:%s\n", argv[1], argv[2]);
    http.run();
    signals.join();
    return 0;
}
