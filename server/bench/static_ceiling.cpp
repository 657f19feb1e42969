// static_ceiling: serves one folder with the same HTTP library and thread count as
// vantrel-server, as the ceiling the load benchmark compares against.
//
//   static_ceiling DIR PORT [THREADS]
#include <httplib.h>

#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>

// The same full-size listen backlog as vantrel-server.
struct Server : httplib::Server {
    bool widenBacklog() { return ::listen(svr_sock_, SOMAXCONN) == 0; }
};

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: static_ceiling DIR PORT [THREADS]\n");
        return 2;
    }
    const std::size_t threads = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 128;
    Server http;
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http.set_keep_alive_max_count(10000);
    http.set_tcp_nodelay(true);
    if (!http.set_mount_point("/", argv[1])) return 1;
    std::fprintf(stderr, "static_ceiling: serving %s on 127.0.0.1:%s\n", argv[1], argv[2]);
    if (!http.bind_to_port("127.0.0.1", std::atoi(argv[2])) || !http.widenBacklog()) return 1;
    return http.listen_after_bind() ? 0 : 1;
}
