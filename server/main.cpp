// vantrel-server: the score and ads server of the game.
//
//   vantrel-server [--bind ADDR] [--port N] [--db FILE|postgresql://...] [--ads FILE] [--max-score N]
//                  [--operator-password-file FILE] [--board claimed|verified] [--verifier PATH] ...
//   vantrel-server top [--app N] [-n N] [--db FILE]
//   vantrel-server remove UID [--app N] [--db FILE]
//   vantrel-server backup OUT [--db FILE]
//   vantrel-server write-password-file --settings FILE OUT
//
// The service password comes from --password-file or VANTREL_SERVICE_PASSWORD, never from the
// command line (any user can read a process's arguments), and is never written to a log; so does
// the operator password of the console (--operator-password-file, VANTREL_OPERATOR_PASSWORD).
#include "server/board/Leaderboard.h"
#include "server/http/AccessLog.h"
#include "server/http/AdsCatalog.h"
#include "server/http/AdsLocation.h"
#include "server/http/Console.h"
#include "server/http/Metrics.h"
#include "server/http/Service.h"
#include "server/store/Moderation.h"
#include "server/store/Store.h"
#include "server/store/postgres/ConnectionString.h"
#include "server/store/sqlite/FileLock.h"
#include "server/store/sqlite/SqliteStore.h"
#include "server/verify/VerifierPool.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace {

using namespace vantrel::server;

void say(const std::string& line) { std::fprintf(stderr, "vantrel-server: %s\n", line.c_str()); }

// A password file's text, one trailing line break dropped.
std::string readSecretFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the password file " + file);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string pw = ss.str();
    if (pw.ends_with('\n')) pw.pop_back();
    if (pw.ends_with('\r')) pw.pop_back();
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 077) != 0)
        say("warning: the password file can be read by other users (chmod 600 " + file + ")");
    if (pw.empty()) throw std::runtime_error("the password file " + file + " is empty");
    return pw;
}

// The password from the file or the environment.
std::string readPassword(const std::string& file) {
    if (!file.empty()) return readSecretFile(file);
    if (const char* env = std::getenv("VANTREL_SERVICE_PASSWORD"); env && *env) return env;
    throw std::runtime_error("no service password: give --password-file FILE or set VANTREL_SERVICE_PASSWORD");
}

// The console's operator password from the file or the environment; empty: no console.
std::string operatorPassword(const std::string& file) {
    if (!file.empty()) return readSecretFile(file);
    if (const char* env = std::getenv("VANTREL_OPERATOR_PASSWORD"); env && *env) return env;
    return {};
}

// The database's password, for a PostgreSQL store: from the file or VANTREL_DB_PASSWORD; empty
// leaves it to libpq (PGPASSWORD, ~/.pgpass).
std::string dbPassword(const std::string& file) {
    if (!file.empty()) return readSecretFile(file);
    if (const char* env = std::getenv("VANTREL_DB_PASSWORD"); env && *env) return env;
    return {};
}

// The ads beside the executable; none (and a line saying so) when there are none.
std::string defaultAdsFile() {
    std::string found = locateAdsFileForThisExecutable();
    if (found.empty()) say("no ads file found beside the executable: serving no ads (give one with --ads FILE)");
    return found;
}

// Every connection is a descriptor: take all the kernel allows this process (the hard limit,
// which the operator sets: LimitNOFILE in the systemd unit, ulimit -Hn elsewhere).
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) say("warning: cannot raise the open-file limit");
}

// The verifier installed beside this executable: the package's libexec/vantrel-server, or a
// build tree's top; empty when there is none.
std::string defaultVerifier() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec) return {};
    for (const fs::path& p : {dir / "vantrel-verify", dir.parent_path() / "vantrel-verify",
                              dir.parent_path() / "libexec/vantrel-server/vantrel-verify"})
        if (::access(p.c_str(), X_OK) == 0) return p.string();
    return {};
}

struct Checks {
    Ranking board = Ranking::Verified;
    std::optional<std::string> verifier;  // unset: defaultVerifier(); "": none
    VerifierPoolOptions pool;
};

// The pool of verifiers, or none (a claimed board may do without: its replays answer 503).
std::unique_ptr<VerifierPool> startVerifiers(const Checks& checks) {
    VerifierPoolOptions options = checks.pool;
    options.log = say;
    options.program = checks.verifier ? *checks.verifier : defaultVerifier();
    if (options.program.empty()) {
        if (checks.board == Ranking::Verified)
            throw std::runtime_error("no verifier found beside the executable for the verified board: give "
                                     "--verifier PATH, or --board claimed for a board of claimed scores");
        say("replays: no verifier, none is checked (the board ranks claimed scores)");
        return nullptr;
    }
#if defined(__SANITIZE_ADDRESS__)
    // A sanitized verifier reserves terabytes of address space for its shadow memory.
    options.limits.memoryBytes = 0;
#endif
    auto pool = std::make_unique<VerifierPool>(options);
    say("replays: " + std::to_string(options.workers) + " verifiers (" + options.program + ", replay format " +
        std::to_string(pool->info().format) + " of vantrel " + pool->info().gameVersion + "), " +
        std::to_string(options.limits.cpu.count()) + " s of CPU, " +
        (options.limits.memoryBytes ? std::to_string(options.limits.memoryBytes >> 20) + " MiB" : "no memory limit") +
        ", " + std::to_string(options.limits.wall.count()) + " ms each; a queue of " + std::to_string(options.queue));
    return pool;
}

struct ConsoleSettings {
    std::string passwordFile;
    int idleMinutes = 30;
};

int serve(const ServiceOptions& base, const std::string& db, const std::string& dbPass,
          const std::string& adsFile, std::int32_t maxScore, const std::string& passwordFile,
          const ConsoleSettings& consoleSettings, const Checks& checks) {
    ServiceOptions options = base;
    options.password = readPassword(passwordFile);
    ConsoleOptions consoleOptions;
    consoleOptions.operatorPassword = operatorPassword(consoleSettings.passwordFile);
    consoleOptions.idleSeconds = std::int64_t{consoleSettings.idleMinutes} * 60;
    consoleOptions.maxNameChars = options.maxNameChars;
    // One password must not open both doors: the game carries the service password in every copy.
    if (!consoleOptions.operatorPassword.empty() && sameSecret(options.password, consoleOptions.operatorPassword)) {
        say("the operator password must differ from the service password");
        return 1;
    }
    if (!consoleOptions.operatorPassword.empty()) {
        consoleOptions.files = locateConsoleFolderForThisExecutable();
        if (consoleOptions.files.empty()) say("warning: the console's pages were not found beside the executable");
    }

    // Signals are taken by one thread with sigwait; every other thread, started below,
    // inherits the block.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();

    AdsCatalog ads = adsFile.empty() ? AdsCatalog() : AdsCatalog::load(adsFile);
    if (!adsFile.empty()) say("ads: " + adsFile);
    say("database: " + describeStore(db));
    // One server to a SQLite file, for as long as this one runs; released after the store closes.
    std::optional<FileLock> lock;
    if (!isPostgresLocation(db)) lock.emplace(db);
    auto store = openStore(db, dbPass);
    Leaderboard board(*store, maxScore, Leaderboard::kMaxBatch, say);
    board.rankBy(checks.board);
    say(std::string("board: ") + (checks.board == Ranking::Verified ? "verified" : "claimed") + " bests");
    // Stopped (its processes killed) after the service, whose answers it gives.
    const std::unique_ptr<VerifierPool> verifiers = startVerifiers(checks);
    AccessLog accessLog(stderr);
    Metrics metrics(board);
    std::optional<Console> console;
    if (consoleOptions.operatorPassword.empty()) {
        say("console: off (no operator password: give --operator-password-file FILE or set VANTREL_OPERATOR_PASSWORD)");
    } else {
        console.emplace(consoleOptions, board, *store, ads, metrics);
    }
    Service service(options, board, *store, ads, [&accessLog](std::string_view line) { accessLog.write(line); },
                    {console ? &*console : nullptr, &metrics, verifiers.get()});
    if (!service.bind()) {
        say("cannot listen on " + options.bind + ":" + std::to_string(options.port));
        return 1;
    }

    std::atomic<bool> finished = false;
    std::thread signals([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        if (!finished) say(std::string("stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM"));
        service.stop();
    });

    say("listening on http://" + options.bind + ":" + std::to_string(service.port()));
    if (console) say("console: http://" + options.bind + ":" + std::to_string(service.port()) + "/console/");
    const bool ok = service.run();
    if (verifiers) verifiers->stop();
    finished = true;
    pthread_kill(signals.native_handle(), SIGTERM);  // wakes the signal thread if still waiting
    signals.join();
    metrics.stop();
    board.stop();
    store.reset();
    say("stopped");
    return ok ? 0 : 1;
}

int printTop(const std::string& db, const std::string& dbPass, std::int32_t app, int n) {
    auto store = openStore(db, dbPass);
    // Both boards: the verified bests (re-played replays) and the claimed ones (scores sent).
    for (const bool verified : {true, false}) {
        std::printf("%s%s bests\n", verified ? "" : "\n", verified ? "verified" : "claimed");
        int place = 0;
        for (const PlayerRecord& r : store->top(app, n, verified))
            std::printf("%3d  %6d  %-20s  %s\n", ++place, r.best, r.username.c_str(), r.uid.c_str());
    }
    return 0;
}

int removePlayer(const std::string& db, const std::string& dbPass, const std::string& uid,
                 std::optional<std::int32_t> app) {
    auto store = openStore(db, dbPass);
    // The console's path: an audit row, and every running server takes the player off its
    // boards within a second.
    const passwd* user = ::getpwuid(::geteuid());
    const ModerationOutcome outcome = store->moderate({Moderation::Kind::Remove, uid, app, {}},
                                                      std::string("cli ") + (user ? user->pw_name : "?"),
                                                      static_cast<std::int64_t>(std::time(nullptr)));
    const std::size_t n = outcome.before.size() - outcome.after.size();
    // Both bests: what was claimed and what was verified.
    for (const PlayerRecord& r : outcome.before)
        if (!app || r.appId == *app)
            std::printf("app %d  %-8s %6d  %s\n", r.appId, r.verified ? "verified" : "claimed", r.best, r.username.c_str());
    std::printf("removed %zu row%s\n", n, n == 1 ? "" : "s");
    return n > 0 ? 0 : 1;
}

int backup(const std::string& db, const std::string& out) {
    if (isPostgresLocation(db))
        throw std::runtime_error("backup copies a SQLite file; back a PostgreSQL database up with pg_dump");
    if (std::filesystem::exists(out)) throw std::runtime_error(out + " already exists");
    SqliteStore(db).backupTo(out);
    std::printf("wrote %s\n", out.c_str());
    return 0;
}

// Copies the game's own service password (from its settings file) into a file only the owner
// can read, so that scripts can start a server that the game can talk to.
int writePasswordFile(const std::string& settings, const std::string& out) {
    std::ifstream in(settings, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + settings);
    const auto doc = nlohmann::json::parse(in, nullptr, false);
    if (!doc.is_object() || !doc.contains("servicePassword") || !doc["servicePassword"].is_string())
        throw std::runtime_error(settings + " holds no \"servicePassword\" text");
    const std::string pw = doc["servicePassword"].get<std::string>();
    const mode_t old = ::umask(077);
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    ::umask(old);
    if (!f || !(f << pw) || (f.close(), !f)) throw std::runtime_error("cannot write " + out);
    ::chmod(out.c_str(), 0600);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"vantrel-server: the score and ads server of Vantrel"};
    app.set_version_flag("--version", VANTREL_VERSION);
    ServiceOptions options;
    std::string db = "scores.db";
    // Unset: the ads installed (or built) beside this executable.
    std::optional<std::string> adsFile;
    std::string passwordFile;
    std::int32_t maxScore = 36000;
    app.add_option("--bind", options.bind, "address to listen on")->capture_default_str();
    app.add_option("--port", options.port, "port to listen on (0: any free port)")
        ->check(CLI::Range(0, 65535))->capture_default_str();
    std::string dbPasswordFile;
    const auto dbOptions = [&](CLI::App& on) {
        on.add_option("--db", db, "the SQLite database file, or postgresql://USER@HOST/DATABASE")
            ->capture_default_str();
        on.add_option("--db-password-file", dbPasswordFile,
                      "file holding the PostgreSQL password (else VANTREL_DB_PASSWORD, PGPASSWORD, ~/.pgpass)");
    };
    dbOptions(app);
    app.add_option("--ads", adsFile,
                   "the ads file (JSON); its folder holds the ad images (default: found beside the executable; \"\": none)");
    app.add_option("--max-score", maxScore, "highest score accepted")
        ->check(CLI::Range(0, 10'000'000))->capture_default_str();
    app.add_option("--password-file", passwordFile,
                   "file holding the service password (else VANTREL_SERVICE_PASSWORD)");
    app.add_option("--io-threads", options.ioThreads,
                   "event loops that own the connections and run the handlers that never wait")
        ->check(CLI::Range(1, 64))->capture_default_str();
    app.add_option("--threads", options.threads,
                   "workers for the handlers that may wait on the disk (health check, ad images)")
        ->check(CLI::Range(1, 1024))->capture_default_str();
    app.add_option("--header-timeout-ms", options.headerTimeoutMs,
                   "time a request's whole header block may take, from its first byte")
        ->check(CLI::Range(1, 600000))->capture_default_str();
    app.add_option("--body-timeout-ms", options.bodyTimeoutMs, "time a request's whole body may take")
        ->check(CLI::Range(1, 600000))->capture_default_str();
    app.add_option("--idle-timeout-ms", options.idleTimeoutMs,
                   "time a kept-alive connection may wait for its next request")
        ->check(CLI::Range(1, 600000))->capture_default_str();
    app.add_option("--max-connections-per-address", options.maxConnectionsPerAddress,
                   "open connections one client address may hold (0: no cap; trusted proxies have none)")
        ->capture_default_str();
    app.add_option("--apps", options.apps, "the app ids that have score boards (comma-separated)")
        ->delimiter(',')->capture_default_str();
    app.add_option("--address-rate", options.addressRate, "requests per second per client address (0: no limit)")
        ->check(CLI::NonNegativeNumber)->capture_default_str();
    app.add_option("--address-burst", options.addressBurst, "requests one address may send at once")
        ->check(CLI::PositiveNumber)->capture_default_str();
    app.add_option("--uid-rate", options.uidRate, "submissions per second per uid (0: no limit)")
        ->check(CLI::NonNegativeNumber)->capture_default_str();
    app.add_option("--uid-burst", options.uidBurst, "submissions one uid may send at once")
        ->check(CLI::PositiveNumber)->capture_default_str();

    ConsoleSettings consoleSettings;
    app.add_option("--operator-password-file", consoleSettings.passwordFile,
                   "file holding the console's operator password (else VANTREL_OPERATOR_PASSWORD; none: no console)");
    app.add_option("--console-idle-minutes", consoleSettings.idleMinutes,
                   "a console session not used for this long ends")
        ->check(CLI::Range(1, 24 * 60))->capture_default_str();
    app.add_option("--trusted-proxy", options.trustedProxies,
                   "address of a reverse proxy whose X-Forwarded-For names the client (repeatable)");

    Checks checks;
    // Half the cores at most: the connections and the writer keep the rest.
    checks.pool.workers = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 8);
    app.add_option("--board", checks.board,
                   "the best that top lists and ranks go by: verified (re-played replays) or claimed (the scores sent)")
        ->transform(CLI::CheckedTransformer(std::map<std::string, Ranking>{{"claimed", Ranking::Claimed},
                                                                           {"verified", Ranking::Verified}}))
        ->default_str("verified");
    app.add_option("--verifier", checks.verifier,
                   "the replay verifier program (default: vantrel-verify installed beside the server; \"\": none)");
    app.add_option("--verifiers", checks.pool.workers, "replays checked at once, each in a process of its own")
        ->check(CLI::Range(1, 256))->capture_default_str();
    app.add_option("--verify-queue", checks.pool.queue, "replays that may wait for a check (more: 503)")
        ->check(CLI::Range(1, 100000))->capture_default_str();
    std::int64_t cpuSeconds = checks.pool.limits.cpu.count();
    std::size_t memoryMiB = checks.pool.limits.memoryBytes >> 20;
    std::int64_t wallMs = checks.pool.limits.wall.count();
    app.add_option("--verify-cpu-seconds", cpuSeconds, "CPU time one check may take")
        ->check(CLI::Range(1, 3600))->capture_default_str();
    app.add_option("--verify-memory-mb", memoryMiB, "address space of one check, MiB (0: no limit)")
        ->check(CLI::Range(0, 1 << 20))->capture_default_str();
    app.add_option("--verify-wall-ms", wallMs, "wall-clock time one check may take")
        ->check(CLI::Range(100, 3'600'000))->capture_default_str();

    auto* top = app.add_subcommand("top", "print a board from the database");
    std::int32_t topApp = 1;
    int topN = 20;
    top->add_option("--app", topApp, "the appId")->capture_default_str();
    top->add_option("-n", topN, "how many places")->check(CLI::Range(1, 100000))->capture_default_str();
    dbOptions(*top);

    auto* remove = app.add_subcommand("remove", "delete a player from the database");
    std::string uid;
    std::optional<std::int32_t> removeApp;
    remove->add_option("uid", uid, "the player's uid")->required();
    remove->add_option("--app", removeApp, "only from this appId (default: every app)");
    dbOptions(*remove);

    auto* backupCmd = app.add_subcommand("backup", "write a consistent copy of the database (also while serving)");
    std::string backupOut;
    backupCmd->add_option("out", backupOut, "the copy to write (must not exist)")->required();
    backupCmd->add_option("--db", db, "the SQLite database file")->capture_default_str();

    auto* pwFile = app.add_subcommand("write-password-file",
                                      "copy the game's service password from its settings into a file");
    std::string settings, out;
    pwFile->add_option("--settings", settings, "the game's settings.json")->required();
    pwFile->add_option("out", out, "the file to write (mode 600)")->required();

    CLI11_PARSE(app, argc, argv);
    try {
        if (*pwFile) return writePasswordFile(settings, out);
        if (*backupCmd) return backup(db, backupOut);
        const std::string dbPass = dbPassword(dbPasswordFile);
        if (*top) return printTop(db, dbPass, topApp, topN);
        if (*remove) return removePlayer(db, dbPass, uid, removeApp);
        checks.pool.limits.cpu = std::chrono::seconds(cpuSeconds);
        checks.pool.limits.memoryBytes = memoryMiB << 20;
        checks.pool.limits.wall = std::chrono::milliseconds(wallMs);
        return serve(options, db, dbPass, adsFile ? *adsFile : defaultAdsFile(), maxScore, passwordFile,
                     consoleSettings, checks);
    } catch (const std::exception& e) {
        say(e.what());
        return 1;
    }
}
