// vantrel-verify: plays one replay as the score server checks it, in a process of its own.
//
//   vantrel-verify [--assets DIR] < REPLAY     one line on standard output, then exits:
//       "score N"          0: the replay plays to its recorded end and N points, rules untouched
//       "refused REASON"   1: the replay is not a run this game can rank (unreadable, another
//                             version, over-long, tuned rules, or it plays to another end)
//       "error REASON"     2: the check itself failed (no assets, bad usage): no word on the run
//   vantrel-verify --describe                  "replay-format F game V": what it can play
//
// The server starts it with limits of CPU time, memory and wall clock, and reads nothing else of
// it. Nothing is drawn or heard, no preference, file or server is touched, and the game's log
// is off. The replay is outside input: it is read no further than a replay may be long.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app/VerifyReplay.h"
#include "engine/core/Log.h"
#include "protocol/Wire.h"
#include "scenes/Assets.h"
#include "src/replay/Playback.h"
#include "src/replay/Replay.h"

namespace {

constexpr int kScored = 0;
constexpr int kRefused = 1;
constexpr int kError = 2;

int answer(int code, const std::string& line) {
    const char* word = code == kScored ? "score" : code == kRefused ? "refused" : "error";
    std::printf("%s %s\n", word, line.c_str());
    std::fflush(stdout);
    return code;
}

// The server's package keeps the game's assets in share/vantrel-server/assets, a build tree
// (and the game's package) where the game looks for them.
std::string findAssets() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    for (int up = 0; !ec && up < 3 && !dir.empty(); ++up) {
        const fs::path here = dir / "share/vantrel-server/assets";
        std::error_code missing;
        if (fs::is_regular_file(here / "scene/game.json", missing)) return here.string();
        if (dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    // Never the working folder's: a check must not depend on where the server was started.
    return ec ? std::string() : vantrel::assets::locateRoot(fs::read_symlink("/proc/self/exe", ec));
}

// Standard input, at most one byte past the longest replay (enough to tell that it is longer).
bool readInput(std::vector<uint8_t>& bytes) {
    bytes.resize(vantrel::protocol::kMaxReplayBytes + 1);
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(STDIN_FILENO, bytes.data() + got, bytes.size() - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string assets;
    bool describe = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--describe") == 0) describe = true;
        else if (std::strcmp(argv[i], "--assets") == 0 && i + 1 < argc) assets = argv[++i];
        else return answer(kError, std::string("usage: vantrel-verify [--assets DIR] < REPLAY (not ") + argv[i] + ")");
    }
    if (describe) {
        std::printf("replay-format %llu game %s\n", static_cast<unsigned long long>(vantrel::Replay::kFormatVersion),
                    VANTREL_VERSION);
        return 0;
    }
    engine::Log::instance().setStderr(false);

    std::vector<uint8_t> bytes;
    if (!readInput(bytes)) return answer(kError, "the replay cannot be read from standard input");
    if (bytes.size() > vantrel::protocol::kMaxReplayBytes)
        return answer(kRefused, "over-long: a replay is at most " + std::to_string(vantrel::protocol::kMaxReplayBytes) +
                                    " bytes");
    vantrel::Replay record;
    try {
        record = vantrel::Replay::decode(bytes);
    } catch (const vantrel::ReplayError& e) {
        return answer(kRefused, e.what());
    }
    if (const auto why = vantrel::Playback::unplayable(record)) return answer(kRefused, *why);
    // A tuned run is the player's own business, never a ranked score: it is not even played.
    if (!record.ranked()) return answer(kRefused, "unranked: the tuning panel changed the rules of this run");

    if (assets.empty()) assets = findAssets();
    if (assets.empty()) return answer(kError, "no game assets found beside the verifier (give --assets DIR)");
    vantrel::assets::setRoot(assets);
    if (!std::filesystem::is_regular_file(vantrel::assets::path("scene/game.json")))
        return answer(kError, "no game assets in " + assets);
    vantrel::VerifyResult result;
    try {
        result = vantrel::verifyReplay(bytes);
    } catch (const std::exception& e) {
        return answer(kError, std::string("the playback failed: ") + e.what());
    }
    if (!result.played) return answer(kError, result.error);
    if (!result.matchesRecord) {
        const auto notes = result.notes();
        return answer(kRefused, notes.empty() ? "the replay plays to another end than its record" : notes.back());
    }
    return answer(kScored, std::to_string(result.outcome.score));
}
