// The fairness sweep's promises: a failure line names a case that --replay plays again exactly,
// whatever ran before it in the worker, and the engine without a renderer that the sweep uses
// plays the same run as the application's whole engine.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "tests/support/OfflineServers.h"
#include "tests/support/ScratchDir.h"
#include "tools/sweep/SweepCase.h"
#include "tools/sweep/SweepRunner.h"

using sweep::SweepCase;
using sweep::SweepRunner;
using By = SweepCase::By;

TEST(SweepCaseText, ReadsWhatItWritesAndNothingElse) {
    for (const char* text : {"12:37:south", "0:0:click", "18446744073709551615:59:click"}) {
        const auto c = SweepCase::parse(text);
        ASSERT_TRUE(c) << text;
        EXPECT_EQ(c->name(), text);
    }
    const auto c = SweepCase::parse("12:37:south");
    EXPECT_EQ(c->seed, 12u);
    EXPECT_EQ(c->start, 37);
    EXPECT_EQ(c->tap, By::PadSouth);
    EXPECT_EQ(c->tapFrame(), 38);
    for (const char* bad : {"", "12", "12:37", "12:37:", "12:37:space", "-1:0:click", "12:-3:click", "1 2:0:click",
                            "12:37:south:", "18446744073709551616:0:click", "12:1000001:click", "x:0:click"})
        EXPECT_FALSE(SweepCase::parse(bad)) << bad;
}

namespace {

class Sweep : public ::testing::Test {
protected:
    static SweepCase oneMinute(uint64_t seed, int start, By tap) {
        SweepCase c;
        c.seed = seed;
        c.start = start;
        c.tap = tap;
        c.playFrames = 3600;
        return c;
    }
    static void expectSame(const SweepRunner::Result& a, const SweepRunner::Result& b, const std::string& what) {
        EXPECT_EQ(a.frames, b.frames) << what;
        EXPECT_EQ(a.score, b.score) << what;
        EXPECT_EQ(a.digest, b.digest) << what;
        ASSERT_EQ(a.events.size(), b.events.size()) << what;
        for (size_t i = 0; i < a.events.size(); ++i) {
            EXPECT_EQ(a.events[i].kind, b.events[i].kind) << what;
            EXPECT_EQ(a.events[i].frame, b.events[i].frame) << what;
        }
    }

    engine::LogCapture quiet_;
    testsupport::ScratchDir data_{"sweep"};
    SweepRunner runner_{data_.path, testsupport::offlineSettingsFile()};
};

}  // namespace

TEST_F(Sweep, CaseReplaysTheSameWhateverRanBeforeIt) {
    const SweepCase a = oneMinute(12, 44, By::PadSouth), b = oneMinute(3, 7, By::Click);
    const SweepRunner::Result first = runner_.play(a);
    EXPECT_EQ(first.frames, a.lastFrame());
    EXPECT_TRUE(first.events.empty()) << sweep::kindName(first.events.front().kind) << " at frame "
                                      << first.events.front().frame;
    EXPECT_GE(first.score, 55);
    const SweepRunner::Result other = runner_.play(b);
    EXPECT_NE(other.digest, first.digest) << "the digest tells runs apart";
    expectSame(runner_.play(a), first, "after another run");
    // The tap's way changes nothing in the run, only which input starts it.
    expectSame(runner_.play(oneMinute(12, 44, By::Click)), first, "by a click");
}

// Drawing costs milliseconds a frame: ten seconds of play (jumps, trails, chunks laid).
TEST_F(Sweep, UndrawnEnginePlaysAsTheWholeOne) {
    SweepCase c = oneMinute(7, 59, By::PadSouth);
    c.playFrames = 600;
    SweepRunner::Options drawn;
    drawn.render = true;
    expectSame(runner_.play(c), runner_.play(c, drawn), c.name());
}
