/*
 * Runs the game as a child process to make a replay, waits for it, and returns the bytes of the
 * file it wrote.
 */
#include "support/Replays.h"

#include "support/Spawn.h"

#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vantrel::server::testing {

std::vector<std::uint8_t> recordBotRun(const TempDir& dir, std::uint64_t seed, int frames) {
    // Seed and frame count name the files, so runs with different values can share one folder:
    // seed 11 and 2400 frames give "run-11-2400.vrpl".
    const std::string tag = std::to_string(seed) + "-" + std::to_string(frames);
    const std::string settings = dir.file("no-servers.json");
    // Servers nothing answers: the recording must not depend on one that happens to run.
    std::ofstream(settings) << R"({"scoreServerUrl": "http://127.0.0.1:0", "adsServerUrl": "http://127.0.0.1:0"})";
    const std::string out = dir.file("run-" + tag + ".vrpl");
    const pid_t pid = spawnLogged({VANTREL_EXE, "--headless", "--no-render", "--autoplay", "--frames",
                                   std::to_string(frames), "--seed", std::to_string(seed), "--settings", settings,
                                   "--data-dir", dir.file("data-" + tag), "--record", out},
                                  dir.file("game-" + tag + ".log"));
    const auto status = waitFor(pid, 120000);
    // waitFor() has not reaped a game that is still running, so it is killed and reaped here
    // before the throw.
    if (!status) stopProcess(pid, SIGKILL, 1000);
    // An empty status also differs from 0, so this covers a timeout as well as a signal or a
    // failing exit.
    if (status != 0) throw std::runtime_error("the game did not record its run (see " + dir.file("game-" + tag + ".log") + ")");
    std::ifstream in(out, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) throw std::runtime_error("the game wrote no replay to " + out);
    return bytes;
}

}  // namespace vantrel::server::testing
