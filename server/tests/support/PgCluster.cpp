/*
 * Brings up one PostgreSQL server per test process and hands out databases on it. shared() builds
 * the cluster at its first call: it makes the folder, starts the guard, runs initdb, starts the
 * server and creates the login role, in that order. The guard comes before initdb so that a
 * failure in a later step still ends with the folder removed. Locations made by freshDatabase()
 * are taken apart again by superuserOf(), and both reach the server through the socket in dir_.
 */
#include "support/PgCluster.h"

#include "support/Spawn.h"

#include <pqxx/pqxx>

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace vantrel::server::testing {
namespace {

namespace fs = std::filesystem;

// VANTREL_PG_BIN wins unchecked when it is set and not empty. Otherwise the folder with an initdb
// whose path sorts last as text is taken, so 16 wins over 15. A missing /usr/lib/postgresql only
// sets `ec` and gives an empty result, which unavailable() reports.
std::string binDir() {
    if (const char* env = std::getenv("VANTREL_PG_BIN"); env && *env) return env;
    std::string best;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const fs::path bin = e.path() / "bin";
        if (fs::exists(bin / "initdb") && bin.string() > best) best = bin.string();
    }
    return best;
}

// Runs the PostgreSQL program `args[0]` of binDir(), as the postgres user when this process is
// root (the server refuses to run as root); its output goes to `log`. The exit status.
int runTool(std::vector<std::string> args, const std::string& log) {
    // The full path is put in before runuser goes in front, while the program's name is still
    // args[0].
    args[0] = binDir() + "/" + args[0];
    if (::geteuid() == 0) args.insert(args.begin(), {"/usr/sbin/runuser", "-u", "postgres", "--"});
    try {
        // A timeout, a death by signal and a failed start all become -1, so callers need only
        // compare with 0.
        return waitFor(spawnLogged(args, log, true), 120'000).value_or(-1);
    } catch (const std::runtime_error&) {
        return -1;
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps ASCII letters, digits and "-_." and writes other bytes as two hex digits: "/" is 0x2F, so
// "/tmp/x" becomes "%2Ftmp%2Fx". The unsigned char keeps the shift and the table index from going
// negative for bytes above 127.
std::string percentEncoded(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string superuser(const std::string& dir) { return "host=" + dir + " dbname=postgres user=postgres"; }

}  // namespace

std::string PgCluster::unavailable() {
    if (binDir().empty())
        return "the PostgreSQL server is not installed here (scripts/install-deps.sh installs it)";
    if (::geteuid() == 0 && !getpwnam("postgres")) return "running as root, and there is no postgres user";
    return {};
}

// The local static is built once even when threads race here; if the constructor throws, the next
// call tries again.
PgCluster& PgCluster::shared() {
    static PgCluster cluster;
    return cluster;
}

PgCluster::PgCluster() {
    if (auto why = unavailable(); !why.empty()) throw std::runtime_error(why);
    std::string pattern = (fs::temp_directory_path() / "vantrel-pg-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    dir_ = pattern;
    // mkdtemp opens the folder to its owner only, so under root it must be handed to postgres, as
    // whom initdb and the server run.
    if (::geteuid() == 0) {
        const passwd* pg = getpwnam("postgres");
        if (::chown(dir_.c_str(), pg->pw_uid, pg->pw_gid) != 0) throw std::runtime_error("cannot chown " + dir_);
    }
    const std::string data = dir_ + "/data", log = dir_ + "/postgres.log";

    // The guard: sh waits on a pipe whose writing end only this process holds; when this process
    // ends in any way the read returns, and the cluster is stopped and its folder removed.
    int fds[2];
    // Close-on-exec keeps both ends out of programs started later; one that inherited the writing
    // end would hold up the guard's read after this process is gone.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    {
        const std::string stopCmd = ::geteuid() == 0 ? "/usr/sbin/runuser -u postgres -- " : "";
        // The paths travel as $1, $2 and $3 ("guard" fills $0), so the shell does not parse them
        // as script text.
        std::vector<std::string> args = {
            "/bin/sh", "-c",
            "read _ ; " + stopCmd + "\"$1/pg_ctl\" -D \"$2\" -m immediate stop >/dev/null 2>&1 ; rm -rf \"$3\"",
            "guard", binDir(), data, dir_};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copy on descriptor 0 does not inherit close-on-exec, so it alone survives into sh.
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);  // a test's kill of its group spares it
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        ::close(fds[0]);
        if (rc != 0) throw std::runtime_error("cannot start the cluster's guard");
        // Kept open for the life of the process: closing it would set off the guard and stop the
        // cluster.
        guardPipe_ = fds[1];
    }

    if (runTool({"initdb", "-D", data, "-A", "trust", "-U", "postgres", "-E", "UTF8", "--locale=C", "-N"},
                dir_ + "/initdb.log") != 0)
        throw std::runtime_error("initdb failed: " + readFile(dir_ + "/initdb.log"));
    // Only the superuser of the tests logs in without a password.
    std::ofstream(data + "/pg_hba.conf", std::ios::trunc)
        << "local all postgres trust\nlocal all all scram-sha-256\n";
    // The socket goes into dir_ and TCP is off. Syncing is off too, since the data need not
    // survive a crash.
    const std::string options = "-k " + dir_ +
                                " -c listen_addresses='' -c fsync=off -c full_page_writes=off"
                                " -c shared_buffers=16MB -c max_connections=60 -c max_wal_senders=0";
    // -w makes pg_ctl return only when the server is ready, so the connection below can follow at
    // once.
    if (runTool({"pg_ctl", "-D", data, "-l", log, "-w", "-t", "60", "-o", options, "start"}, dir_ + "/pg_ctl.log") != 0)
        throw std::runtime_error("the test cluster did not start: " + readFile(log));

    pqxx::connection admin(superuser(dir_));
    pqxx::nontransaction tx(admin);
    tx.exec("CREATE ROLE " + tx.quote_name(kUser) + " LOGIN PASSWORD " + tx.quote(kPassword));
}

std::string PgCluster::superuserOf(const std::string& location) const {
    const auto from = location.find("@/") + 2;
    return "host=" + dir_ + " user=postgres dbname=" + location.substr(from, location.find('?') - from);
}

std::string PgCluster::freshDatabase() {
    const std::string name = "board_" + std::to_string(++databases_);
    pqxx::connection admin(superuser(dir_));
    // CREATE DATABASE is refused inside a transaction block, hence the nontransaction.
    pqxx::nontransaction tx(admin);
    tx.exec("CREATE DATABASE " + name + " OWNER " + tx.quote_name(kUser));
    return "postgresql://" + std::string(kUser) + "@/" + name + "?host=" + percentEncoded(dir_);
}

}  // namespace vantrel::server::testing
