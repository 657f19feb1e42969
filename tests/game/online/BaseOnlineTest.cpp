/*
 * Tests the component that sends web requests and hands each answer to a callback, against small
 * servers on this machine. The runner looks for an answer once per second of game time and logs a
 * "Waiting" line at each look, so the tests count frames and those lines. Three outcomes are kept
 * apart: the received text, an empty text when the connection fails, and an absent text after a
 * timeout. Typed replies are read on a worker thread and delivered on the main loop, and a gate
 * lets a test hold that worker to fix the order of events.
 */
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/Settings.h"
#include "src/online/BaseOnline.h"
#include "tests/support/LocalServers.h"
#include "tests/support/OnlineFixture.h"

using namespace vantrel;
using testsupport::HttpServer;
using testsupport::RawCapture;
using testsupport::SilentListener;

namespace {

// A small record to send and read back. Its fields are deliberately not in alphabetical order, so
// the expected JSON shows that they are written in the order fields() visits them.
struct Probe {
    static constexpr const char* kTypeName = "Probe";
    OptString zeta = "z";
    int32_t alpha = 7;
    // An empty string is still a value and must appear in the JSON as "", unlike an absent one.
    OptString empty = "";
    template <class V>
    void fields(V& v) {
        v("zeta", zeta);
        v("alpha", alpha);
        v("empty", empty);
    }
};

// A reader that says where it ran and holds its worker while the gate is shut. Plain data for a
// plain function: a reader reaches nothing but its text and what is class-wide.
struct GatedRead {
    // These are atomic because a worker and the test's thread use them at the same time.
    // mainThread is a plain value, set in the fixture's constructor before any request starts.
    static inline std::atomic<bool> open{true};
    static inline std::atomic<int> entered{0};
    static inline std::atomic<std::thread::id> ranOn{};
    static inline std::thread::id mainThread{};
    static Probe read(const OptString& text) {
        ranOn = std::this_thread::get_id();
        // Read on the frame, it must not hold the frame: the test then fails instead of hanging.
        if (ranOn.load() != mainThread) {
            // Counted before the wait, so that holding() can see a worker that has arrived and is
            // stuck at the gate.
            ++entered;
            // Blocks for as long as the gate reads false, and returns at once if it is already
            // open.
            open.wait(false);
        }
        return Json::read<Probe>(text);
    }
    static void shut() {
        // The count is cleared before the gate shuts, so it covers only readers that arrive in the
        // new round.
        entered = 0;
        open = false;
    }
    static void release() {
        // The value is set before the wake-up, because a woken thread checks it again and would go
        // back to sleep on false.
        open = true;
        open.notify_all();
    }
    // Waits until a reader has reached the gate and tells whether one did. After 20 seconds it
    // gives up and returns false, so a reader that never starts fails the test instead of hanging
    // it.
    static bool holding() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (entered == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        return entered > 0;
    }
};

class RunnerTest : public testsupport::OnlineTest {
protected:
    RunnerTest() {
        GatedRead::mainThread = std::this_thread::get_id();
        makeRunner();
    }
    // A failed ASSERT leaves a test early, perhaps with the gate shut. Opening it here, before the
    // base fixture is torn down, keeps a held worker from blocking the shutdown.
    ~RunnerTest() override { GatedRead::release(); }
    void makeRunner() { runner_ = &scene().createObject("online").addComponent<BaseOnline>(); }

    // Keeps the text as an optional, so a timeout (absent) can be told from a refused connection
    // (empty).
    BaseOnline::FinishPost record() {
        return [this](const OptString& text) { got_.push_back(text); };
    }
    // Keeps what each reply was read as: "zeta/alpha", or the reading's failure.
    BaseOnline::ReadAs<Probe> readProbe() {
        return {[this](const Parsed<Probe>& reply) {
                    calledOn_.push_back(std::this_thread::get_id());
                    // A reading that failed does not throw on the worker's side; the failure comes
                    // out when record() is called here, on the thread that takes the reply.
                    try {
                        read_.push_back(reply.record().zeta.value_or("-") + "/" + std::to_string(reply.record().alpha));
                    } catch (const JsonError& e) {
                        read_.push_back(std::string("failed: ") + e.what());
                    }
                },
                &GatedRead::read};
    }
    // Each look for an answer logs one such line, so this is the number of checks made so far.
    size_t waits() const { return capture_.countPrefix("Waiting "); }

    BaseOnline* runner_ = nullptr;
    std::vector<OptString> got_;
    std::vector<std::string> read_;
    std::vector<std::thread::id> calledOn_;
};

}  // namespace

TEST_F(RunnerTest, CarriesTheFiveHeadersInOrderOnGetAndPost) {
    RawCapture raw;
    runner_->SendData(raw.url("/list"), nullptr, record());
    runner_->SendData(raw.url("/send"), Probe{}, record());
    // One frame more than a second, which takes both requests past their first check.
    framesSettled(61);
    ASSERT_EQ(got_.size(), 2u);
    EXPECT_EQ(got_[0], OptString("ok"));

    const std::string password = vantrel::Settings::instance().servicePassword();
    auto reqs = raw.requests();
    ASSERT_EQ(reqs.size(), 2u);
    // The two requests travel separately and may arrive in either order, so the GET is put first
    // before they are compared.
    if (reqs[0].rfind("GET", 0) != 0) std::swap(reqs[0], reqs[1]);
    for (const std::string& r : reqs) {
        size_t at = r.find("\r\n");
        for (const std::string& line : std::vector<std::string>{"accept: application/json", "accept-encoding: gzip, deflate",
                                       "accept-language: en-US,en;q=0.8", "UserName: Android",
                                       "Password: " + password}) {
            const size_t found = r.find("\r\n" + line + "\r\n", at);
            ASSERT_NE(found, std::string::npos) << line << " missing or out of order in\n" << r;
            // Moves just past the start of this match. The line break that ends one header also
            // begins the next, so skipping the whole match would miss a header that follows
            // directly. Searching onward from here is also what enforces the order.
            at = found + 1;
        }
    }
    EXPECT_EQ(reqs[0].rfind("GET /list HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(reqs[1].rfind("POST /send HTTP/1.1\r\n", 0), 0u);
    const std::string body = R"({"zeta":"z","alpha":7,"empty":""})";
    // The body is the last part of the request, so comparing the tail shows its exact text without
    // parsing the headers.
    EXPECT_EQ(reqs[1].substr(reqs[1].size() - body.size()), body);
    EXPECT_EQ(count("Data to send: Probe"), 1u);
    EXPECT_EQ(count("Request: " + raw.url("/list")), 1u);
    EXPECT_EQ(count("Request: " + raw.url("/send")), 1u);
    // The password goes out in a header, but no log line may contain it.
    for (const std::string& line : capture_.lines()) EXPECT_EQ(line.find(password), std::string::npos) << line;
}

TEST_F(RunnerTest, AnswerIsDeliveredAtTheFirstCheckAfterItCame) {
    HttpServer srv;
    srv.server.Get("/a", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    srv.start();
    runner_->SendData(srv.url("/a"), nullptr, record());
    // The request is logged inside SendData, before any frame has run.
    EXPECT_EQ(capture_.lines().front(), "Request: " + srv.url("/a"));
    EXPECT_EQ(count("Data to send: Probe"), 0u);
    // The answer has arrived by now, so the frames that follow measure only the runner's own
    // delay: nothing after 58, delivered by 62.
    settle();
    frames(58);
    EXPECT_TRUE(got_.empty()) << "checked only once per second";
    frames(4);
    ASSERT_EQ(got_.size(), 1u);
    EXPECT_EQ(got_[0], OptString("hello"));
    EXPECT_EQ(waits(), 1u);
    EXPECT_EQ(count("Waiting 1"), 1u);
    EXPECT_EQ(client_->running(), 0u);
}

TEST_F(RunnerTest, RefusedConnectionGivesTheEmptyTextAtTheNextCheck) {
    // Nothing listens on this port, so the connection fails at once. The result still waits for
    // the check, just as an answer would.
    runner_->SendData("http://127.0.0.1:" + std::to_string(testsupport::closedPort()) + "/", nullptr, record());
    framesSettled(62);
    ASSERT_EQ(got_.size(), 1u);
    EXPECT_EQ(got_[0], OptString(""));
    EXPECT_EQ(waits(), 1u);
}

TEST_F(RunnerTest, SilentServerTimesOutAfterThirtyOneWaits) {
    SilentListener silent;
    // Waiting follows game time: at scale 2 a second passes in 30 frames, and the same 31 waits
    // take half as many frames.
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        capture_.clear();
        got_.clear();
        eng().time().timeScale = scale;
        const int perSecond = static_cast<int>(60 / scale);
        runner_->SendData(silent.url("/"), nullptr, record());
        // At scale 1 the count goes 58 frames with no wait, 62 with one, 1802 with thirty and 1866
        // with thirty-one. At scale 2 the stops are 28, 32, 902 and 936.
        frames(perSecond - 2);
        EXPECT_EQ(waits(), 0u);
        frames(4);
        EXPECT_EQ(count("Waiting 1"), 1u);
        frames(perSecond * 29);
        EXPECT_EQ(waits(), 30u);
        EXPECT_TRUE(got_.empty());
        frames(perSecond + 4);
        EXPECT_EQ(waits(), 31u);
        EXPECT_EQ(count("Waiting 31"), 1u);
        ASSERT_EQ(got_.size(), 1u);
        EXPECT_EQ(got_[0], std::nullopt);
        // Two further seconds show that the timed-out request has really ended and neither waits
        // nor calls back again.
        frames(perSecond * 2);
        EXPECT_EQ(waits(), 31u);
        EXPECT_EQ(client_->running(), 0u);
    }
    eng().time().timeScale = 1;
}

TEST_F(RunnerTest, TimeoutZeroAndNegative) {
    HttpServer srv;
    srv.server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("late", "text/plain"); });
    srv.start();

    runner_->timeout = 0;
    // With a limit of zero there is still one wait, and the text is absent even though the server
    // did answer.
    runner_->SendData(srv.url("/"), nullptr, record());
    framesSettled(62);
    ASSERT_EQ(got_.size(), 1u);
    EXPECT_EQ(got_[0], std::nullopt) << "tested once, at the start, before any answer";
    EXPECT_EQ(waits(), 1u);

    got_.clear();
    capture_.clear();
    runner_->timeout = -1;
    // A negative limit has run out before the first wait, so the callback runs before SendData
    // returns and no "Waiting" line is logged.
    runner_->SendData(srv.url("/"), nullptr, record());
    ASSERT_EQ(got_.size(), 1u) << "delivered inside the call";
    EXPECT_EQ(got_[0], std::nullopt);
    EXPECT_EQ(client_->running(), 0u) << "released before it could finish";
    frames(120);
    EXPECT_EQ(waits(), 0u);
}

TEST_F(RunnerTest, ThrowingCallbackIsCalledAgainWithAbsentText) {
    HttpServer srv;
    srv.server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("{bad", "text/plain"); });
    srv.start();
    runner_->SendData(srv.url("/"), nullptr, [this](const OptString& text) {
        got_.push_back(text);
        // Throws only when there is text, so the second call, which carries none, goes through and
        // ends the task normally.
        if (text) throw std::runtime_error("cannot read " + *text);
    });
    framesSettled(62);
    ASSERT_EQ(got_.size(), 2u);
    EXPECT_EQ(got_[0], OptString("{bad"));
    EXPECT_EQ(got_[1], std::nullopt);
    EXPECT_EQ(count("Error: cannot read {bad"), 1u);
    EXPECT_EQ(count("Data Received: {bad"), 1u);

    // A second throw is not caught by the runner: the frame loop logs it and the task ends.
    capture_.clear();
    int calls = 0;
    // This callback throws on both calls. The numbers in the two messages show which call each log
    // line came from.
    runner_->SendData(srv.url("/"), nullptr, [&calls](const OptString&) {
        ++calls;
        throw std::runtime_error("again " + std::to_string(calls));
    });
    framesSettled(62);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(count("Error: again 1"), 1u);
    EXPECT_EQ(count("Error: again 2"), 1u);
    EXPECT_EQ(client_->running(), 0u);
}

TEST_F(RunnerTest, WithoutCallbackResultsAreDroppedSilently) {
    SilentListener silent;
    RawCapture raw;
    // The three requests end in an answer, a timeout and a refusal, so each way of finishing is
    // tried without a callback.
    runner_->SendData(raw.url("/"), Probe{}, nullptr);
    runner_->SendData(silent.url("/"), nullptr, nullptr);
    runner_->SendData("http://127.0.0.1:" + std::to_string(testsupport::closedPort()) + "/", nullptr, nullptr);
    // 33 seconds, longer than the 31 waits after which the silent server's request is given up.
    frames(60 * 33);
    for (const std::string& line : capture_.lines())
        EXPECT_TRUE(line.rfind("Request: ", 0) == 0 || line.rfind("Waiting ", 0) == 0 || line == "Data to send: Probe")
            << line;
    EXPECT_EQ(client_->running(), 0u);
}

TEST_F(RunnerTest, TasksStopWithTheirComponent) {
    SilentListener silent;
    runner_->SendData(silent.url("/"), nullptr, record());
    // Just over two seconds, so the request is in the middle of its waits when its component goes.
    frames(130);
    EXPECT_EQ(waits(), 2u);
    scene().destroy(runner_->gameObject());
    // Had the task survived, these 40 seconds would have carried it past its timeout and into the
    // callback.
    frames(60 * 40);
    EXPECT_EQ(waits(), 2u);
    EXPECT_TRUE(got_.empty());
    EXPECT_EQ(client_->running(), 0u);
}

TEST_F(RunnerTest, RepliesAreReadOffTheFrameAndHandedOverOnTheMainLoopAtTheCheck) {
    HttpServer srv;
    srv.server.Get("/probe", [](const httplib::Request&, httplib::Response& res) {
        // "extra" is not a field of Probe and must be passed over without spoiling the reading.
        res.set_content(R"({"zeta":"far","alpha":3,"extra":[1,2]})", "application/json");
    });
    srv.server.Get("/page", [](const httplib::Request&, httplib::Response& res) { res.set_content("<html>", "text/html"); });
    srv.start();
    struct Case {
        std::string path;
        std::string read;  // what the callback got
    };
    const Case cases[] = {
        {"/probe", "far/3"},
        {"/page", "failed: JSON parse error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        read_.clear();
        calledOn_.clear();
        // A default thread id belongs to no thread, so it marks that no reading has happened yet.
        GatedRead::ranOn = std::thread::id();
        runner_->SendData(srv.url(c.path), nullptr, readProbe());
        framesSettled(58);
        EXPECT_TRUE(read_.empty()) << "checked only once per second";
        framesSettled(4);
        ASSERT_EQ(read_.size(), 1u);
        // Only the beginning is compared, because the rest of a parse error's message is not fixed
        // here.
        EXPECT_EQ(read_[0].substr(0, c.read.size()), c.read);
        EXPECT_EQ(calledOn_[0], std::this_thread::get_id()) << "called back on the main loop";
        EXPECT_NE(GatedRead::ranOn.load(), std::thread::id());
        EXPECT_NE(GatedRead::ranOn.load(), std::this_thread::get_id()) << "read on a worker";
    }

    // No reply in time: absent text, which there is nothing to read in.
    SilentListener silent;
    read_.clear();
    GatedRead::ranOn = std::thread::id();
    // With a limit of zero the silent server times out at the first check, which makes an absent
    // text quickly.
    runner_->timeout = 0;
    runner_->SendData(silent.url("/never"), nullptr, readProbe());
    frames(62);
    EXPECT_EQ(read_, std::vector<std::string>{"failed: JSON parse error: no text"});
    // With no text there is nothing worth a worker, so the reader runs on the main thread. The
    // gate does not hold it there.
    EXPECT_EQ(GatedRead::ranOn.load(), std::this_thread::get_id());
}

TEST_F(RunnerTest, AReplyStillBeingReadAtACheckIsHandedOverAtTheNextInARealTimeRun) {
    HttpServer srv;
    srv.server.Get("/probe", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"zeta":"near","alpha":5})", "application/json");
    });
    srv.start();

    // Headless: the check waits for the reading, which ends while the check is waiting.
    GatedRead::shut();
    // Set by the frame hook and watched by the opener thread, so it has to be atomic.
    std::atomic<bool> atCheck{false};
    eng().addFrameHook([&atCheck](engine::Engine& e) {
        if (e.time().frameCount >= 58) atCheck = true;  // the check comes a frame later
    });
    // A second thread must open the gate, because the main thread will be blocked inside the frame
    // that makes the check. Its wait ends after 20 seconds at the latest, so the join below cannot
    // hang.
    std::thread opener([&atCheck] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!atCheck && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        // The frame goes on to its check meanwhile and waits there.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        GatedRead::release();
    });
    runner_->SendData(srv.url("/probe"), nullptr, readProbe());
    // Waits for the network alone: the reading stays held at the gate until the frames below have
    // come close to the check.
    testsupport::settleNetwork(*client_);
    frames(62);
    opener.join();
    EXPECT_EQ(read_, std::vector<std::string>{"near/5"}) << "at the first check, as if read there";
    EXPECT_EQ(waits(), 1u);

    // Real time: the first check finds it still being read and goes on; the next takes it.
    read_.clear();
    capture_.clear();
    // From here a check takes a reading only if it has finished and does not wait for it, as in a
    // real-time run.
    eng().jobs().setPickup(engine::JobQueue::Pickup::WhenReady);
    GatedRead::shut();
    runner_->SendData(srv.url("/probe"), nullptr, readProbe());
    testsupport::settleNetwork(*client_);
    // Makes sure the worker is inside the reader. Otherwise the first check might come before the
    // reading had even begun, which is another case.
    ASSERT_TRUE(GatedRead::holding());
    frames(62);
    EXPECT_TRUE(read_.empty()) << "not read yet at the first check";
    EXPECT_EQ(waits(), 1u);
    GatedRead::release();
    // The reading is finished before more frames run, so the second check must find it.
    testsupport::settleWorkers(eng().jobs());
    frames(60);
    EXPECT_EQ(read_, std::vector<std::string>{"near/5"});
    EXPECT_EQ(count("Waiting 2"), 1u) << "handed over at the second check";
    EXPECT_EQ(waits(), 2u);
}

TEST_F(RunnerTest, ARunnerDestroyedWhileItsReplyIsReadIsNeverCalledBack) {
    HttpServer srv;
    srv.server.Get("/probe", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"zeta":"gone","alpha":1})", "application/json");
    });
    srv.start();
    // The check must not wait here, or the frames below would block on a gate that only this same
    // thread opens.
    eng().jobs().setPickup(engine::JobQueue::Pickup::WhenReady);
    GatedRead::shut();
    runner_->SendData(srv.url("/probe"), nullptr, readProbe());
    testsupport::settleNetwork(*client_);
    ASSERT_TRUE(GatedRead::holding());
    // Takes the runner past its first check, which finds the reading unfinished and leaves it
    // waiting for the next.
    frames(62);
    scene().destroy(runner_->gameObject());
    frames(2);
    // The gate opens only after the runner has been destroyed, so the reading completes with
    // nobody left to receive it.
    GatedRead::release();
    testsupport::settleWorkers(eng().jobs());
    // Three more seconds give a late delivery or another wait time to show up.
    frames(60 * 3);
    EXPECT_TRUE(read_.empty());
    EXPECT_EQ(waits(), 1u) << "nothing more from the runner once it has gone";
}

// A whole number is written without a point or zeros, so 3.0 becomes "3", while 2.5 keeps its
// fraction.
TEST(RunnerText, ShortestDecimalForm) {
    EXPECT_EQ(BaseOnline::shortest(3.0f), "3");
    EXPECT_EQ(BaseOnline::shortest(31.0f), "31");
    EXPECT_EQ(BaseOnline::shortest(2.5f), "2.5");
}
