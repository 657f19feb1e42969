// Replays through the real executable: a run recorded with --record plays again to the same
// score and the same picture, a run in a window plays again headless to its score, a tuned run
// says it is unranked, a file that cannot be played exits 2 with one line, and each death posts
// its replay once, after its score.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/Wire.h"
#include "src/replay/Playback.h"
#include "src/replay/Replay.h"
#include "tests/support/RunExe.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;
using vantrel::Replay;

namespace {

// Taps that get over the first hazards of seed 5, then none: the run dies at about step 500.
constexpr char kTaps[] = "3 click taptoplay\n60 tap\n100 tap\n140 tap\n";

std::vector<uint8_t> readBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

void writeBytes(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

class ReplayRun : public ::testing::Test {
protected:
    // A run of the game with a fixed player, so that what it shows depends only on the run.
    testsupport::ExeResult play(const std::string& name, const std::string& script, const std::string& args,
                                const std::string& wrapper = "") {
        const fs::path data = dir_ / ("data-" + name);
        fs::create_directories(data);
        std::ofstream(data / "uid") << "0123456789abcdef0123456789abcdef\n";
        std::ofstream(data / "prefs.json") << R"({"PlayerName": "Replayer"})";
        const fs::path file = dir_ / (name + ".script");
        std::ofstream(file) << script;
        return testsupport::runExe("--data-dir " + data.string() + " --script " + file.string() + " " + args, wrapper);
    }
    testsupport::ExeResult verify(const fs::path& file) { return testsupport::runExe("--replay " + file.string() + " --verify"); }
    // A headless run of kTaps (and `more`), its first run recorded.
    fs::path record(const std::string& name, const std::string& more = "", int frames = 700) {
        const fs::path out = dir_ / (name + ".vrpl");
        const auto r = play(name, kTaps + more, "--headless --seed 5 --frames " + std::to_string(frames) +
                                                   " --record " + out.string());
        EXPECT_EQ(r.code, 0) << r.out;
        return out;
    }
    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    testsupport::ScratchDir dir_{"replayrun"};
};

}  // namespace

TEST_F(ReplayRun, ARecordedRunPlaysAgainToItsScoreAndItsPictures) {
    const fs::path file = dir_ / "run.vrpl";
    // Two frames of the run; after its end the screens show the watcher's own name and best.
    const std::string shots = "250 screenshot " + at("live.png") + "\n" + "490 screenshot " + at("late.png") + "\n";
    const auto first = play("first", kTaps + shots, "--headless --seed 5 --frames 700 --record " + file.string());
    ASSERT_EQ(first.code, 0) << first.out;
    const Replay rec = Replay::decode(readBytes(file));
    ASSERT_TRUE(rec.died) << "the taps are meant to end in a death before frame 700";
    ASSERT_GT(rec.end, 490);
    EXPECT_GT(rec.score, 0);
    EXPECT_TRUE(rec.ranked());
    EXPECT_FALSE(rec.jumps.empty());

    const auto checked = verify(file);
    ASSERT_EQ(checked.code, 0) << checked.out;
    EXPECT_EQ(lines(checked.out), std::vector<std::string>{std::to_string(rec.score)}) << "a matching run has no notes";

    // Watched again (the watcher's own presses ignored), the same frames show the same pixels.
    const std::string again = "250 screenshot " + at("live2.png") + "\n" + "490 screenshot " + at("late2.png") + "\n" +
                              "300 tap\n310 space\n";
    const auto watched = play("watch", again, "--headless --frames 700 --replay " + file.string());
    ASSERT_EQ(watched.code, 0) << watched.out;
    EXPECT_NE(watched.out.find("Replay: " + std::to_string(rec.score) + " points at step " + std::to_string(rec.end)),
              std::string::npos)
        << watched.out;
    EXPECT_TRUE(readBytes(dir_ / "live.png") == readBytes(dir_ / "live2.png"));
    EXPECT_TRUE(readBytes(dir_ / "late.png") == readBytes(dir_ / "late2.png"));
}

TEST_F(ReplayRun, ARunInAWindowPlaysAgainHeadlessToItsScore) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path file = dir_ / "window.vrpl";
    // A real window on a virtual display; its frames take real time, so a frame may run
    // several steps or none, and the presses land on whatever steps those were.
    // SDL's desktop session bus connection (libdbus) keeps a buffer it never frees; under the
    // leak checker of a sanitized build that is the system's, not the game's.
    std::ofstream(dir_ / "lsan.supp") << "leak:libdbus-1.so\n";
    const auto r = play("window", kTaps, "--frames 620 --record " + file.string() + " --seed 5",
                        "xvfb-run -a env SDL_VIDEODRIVER=x11 LSAN_OPTIONS=suppressions=" + at("lsan.supp"));
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_TRUE(fs::exists(file)) << r.out;
    const Replay rec = Replay::decode(readBytes(file));
    ASSERT_FALSE(rec.jumps.empty()) << r.out;
    EXPECT_NE(r.out.find("Score: " + std::to_string(rec.score)), std::string::npos) << r.out;

    const auto checked = verify(file);
    ASSERT_EQ(checked.code, 0) << checked.out;
    EXPECT_EQ(lines(checked.out), std::vector<std::string>{std::to_string(rec.score)});
}

TEST_F(ReplayRun, ARunTheTuningPanelChangedIsUnranked) {
    const fs::path file = record("tuned", "20 key f2\n22 click SpeedIn\n23 type 9\n24 enter\n");
    const Replay rec = Replay::decode(readBytes(file));
    EXPECT_FALSE(rec.ranked());
    ASSERT_FALSE(rec.changes.empty());
    EXPECT_EQ(rec.changes.front().rule, Replay::Rule::Speed);

    const auto checked = verify(file);
    ASSERT_EQ(checked.code, 0) << checked.out;
    const auto out = lines(checked.out);
    ASSERT_EQ(out.size(), 2u) << checked.out;
    EXPECT_EQ(out[0], "unranked: the tuning panel changed the rules of this run");
    EXPECT_EQ(out[1], std::to_string(rec.score));
}

TEST_F(ReplayRun, AReplayThatOutlivesItsRecordStopsAtTheBoundAndSaysSo) {
    Replay rec = Replay::decode(readBytes(record("long")));
    ASSERT_TRUE(rec.died);
    // Time stopped soon after the start: the bird never reaches the death its record claims.
    rec.changes = {{rec.start + 5, Replay::Rule::TimeScale, 0.0}};
    rec.jumps.clear();
    rec.end = rec.start + 10;
    rec.score = 0;
    const fs::path file = dir_ / "short.vrpl";
    writeBytes(file, rec.encode());
    const auto checked = verify(file);
    ASSERT_EQ(checked.code, 0) << checked.out;
    const auto out = lines(checked.out);
    ASSERT_EQ(out.size(), 3u) << checked.out;
    const int64_t bound = rec.end + vantrel::Playback::kMarginSteps;
    EXPECT_EQ(out[1].rfind("stopped at the bound, step " + std::to_string(bound) + ":", 0), 0u) << out[1];
    EXPECT_EQ(out[2], "0");
}

TEST_F(ReplayRun, AFileThatCannotBePlayedExitsTwoWithOneLine) {
    const std::vector<uint8_t> good = readBytes(record("good"));
    const Replay rec = Replay::decode(good);
    ASSERT_FALSE(rec.jumps.empty());
    ASSERT_LT(rec.jumps.back() - (rec.jumps.size() > 1 ? rec.jumps[rec.jumps.size() - 2] : rec.start), 128)
        << "the last byte is the last jump's delta";

    std::vector<uint8_t> random(64);
    std::mt19937 rng(11);
    for (uint8_t& b : random) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> newerFormat = good;
    newerFormat[4] = 2;
    Replay otherGame = rec;
    otherGame.gameVersion = "9.9.9";
    std::vector<uint8_t> outOfOrder = good;
    outOfOrder.back() = 0;  // the last jump on the step of the one before it
    std::vector<uint8_t> overLong = good;
    overLong.resize(vantrel::protocol::kMaxReplayBytes + 1, 0);

    const struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* says;
    } cases[] = {
        {"truncated", {good.begin(), good.begin() + static_cast<long>(good.size() / 2)}, "ends"},
        {"random", random, "VRPL"},
        {"newer_format", newerFormat, "format 2"},
        {"other_game_version", otherGame.encode(), "9.9.9"},
        {"steps_out_of_order", outOfOrder, "out of order"},
        {"over-long", overLong, "long"},
        {"empty", {}, "VRPL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_ / (std::string(c.name) + ".vrpl");
        writeBytes(file, c.bytes);
        const auto r = verify(file);
        EXPECT_EQ(r.code, 2) << r.out;
        const auto out = lines(r.out);
        ASSERT_EQ(out.size(), 1u) << r.out;
        EXPECT_NE(out[0].find(c.says), std::string::npos) << out[0];
    }
    for (const std::string& missing : {at("none.vrpl"), dir_.str()}) {
        const auto r = testsupport::runExe("--replay " + missing + " --verify");
        EXPECT_EQ(r.code, 2) << r.out;
        EXPECT_EQ(lines(r.out).size(), 1u) << r.out;
    }
}

TEST_F(ReplayRun, EachDeathPostsItsReplayOnceAfterItsScore) {
    // The servers refuse: the replay's post fails and is not tried again while the game goes on.
    const auto r = play("posts", kTaps, "--headless --seed 5 --frames 1500");
    ASSERT_EQ(r.code, 0) << r.out;
    const auto score = r.out.find("Data to send: SendScore");
    const auto replay = r.out.find("Data to send: ReplayUpload");
    ASSERT_NE(score, std::string::npos) << r.out;
    ASSERT_NE(replay, std::string::npos) << r.out;
    EXPECT_LT(score, replay);
    size_t posts = 0;
    for (size_t at = r.out.find(vantrel::protocol::kReplayPath); at != std::string::npos;
         at = r.out.find(vantrel::protocol::kReplayPath, at + 1))
        ++posts;
    EXPECT_EQ(posts, 1u) << r.out;
}
