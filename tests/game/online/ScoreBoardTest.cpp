// The score board in the real scene: the submission at death, both top-five panels filled from
// a local server, the name field, and a server that is gone.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/net/HttpClient.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/InputField.h"
#include "protocol/Wire.h"
#include "src/core/Settings.h"
#include "src/core/TagDefine.h"
#include "src/online/HighscoreDeathPanel.h"
#include "src/online/HighscorePanel.h"
#include "src/online/Identity.h"
#include "src/online/ScoreMessages.h"
#include "tests/support/GameFixture.h"
#include "tests/support/LocalServers.h"
#include "tests/support/OnlineFixture.h"

using namespace vantrel;

namespace {

// Scores fall from 100 by one per entry: listOf(2) gives p0 with 100 and p1 with 99.
std::string listOf(int n) {
    std::string s = R"({"highscore":[)";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::string(R"({"username":"p)") + std::to_string(i) +
                                     R"(","score":)" + std::to_string(100 - i) + "}";
    return s + "]}";
}

// Arrays nested `depth` deep: 520,000 of them make a reply just within the 1 MiB limit.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class ScoreBoard : public testsupport::GameTest {
protected:
    // The scene comes last because loading it already asks for both panels' lists, which the
    // server must be ready to answer.
    ScoreBoard() {
        srv_.server.Get("/api/score/gethigherscore", [this](const httplib::Request& req, httplib::Response& res) {
            // Handlers run on the server's threads while the test reads the same members, so both
            // sides take m_. A test must let go of it before it runs settled again, or the handler
            // and the settling would wait on each other.
            std::lock_guard<std::mutex> lock(m_);
            lists_.push_back(req.target);
            res.set_content(reply_, "application/json");
        });
        srv_.server.Post("/api/score/updatescore", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(m_);
            // The target is kept as it was sent, still percent-encoded, so tests can check the
            // encoding too.
            submissions_.push_back({req.target, req.body});
            res.set_content("{}", "application/json");
        });
        srv_.start();
        useServer(srv_.url(""));
    }
    ~ScoreBoard() override {
        srv_.stop();  // its handlers write the lists below, which go first
        Settings::instance().reset();
    }

    // Points the settings at `base` (the ads list too, so that nothing else on the machine
    // answers) and loads the scene afresh, as a start of the game would.
    void useServer(const std::string& base) {
        const auto file = data_ / "settings.json";
        // The stream is a temporary: it closes at the end of this statement, so the file is
        // complete when it is loaded.
        std::ofstream(file) << R"({"scoreServerUrl": ")" + base + R"(", "adsServerUrl": ")" + base + R"("})";
        Settings::instance().load(file.string());
        eng().loadScene(kGameSceneName);
    }
    void setReply(const std::string& r) {
        std::lock_guard<std::mutex> lock(m_);
        reply_ = r;
    }
    // Frames with the network settled before each: what was sent has been answered.
    void settled(int n) {
        for (int i = 0; i < n; ++i) {
            // Settling comes before the frame, so the frame sees the answers to what earlier
            // frames sent. A request sent by the last frame is left for the next call.
            testsupport::settleNetwork(engine::net::HttpClient::of(eng()));
            frames(1);
        }
    }
    template <class Panel>
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        // Gives one text per row, such as p0=100. A row that was never filled reads -=-.
        for (auto& r : Panel::Instance().scoreList) out.push_back(r->username->text + "=" + r->score->text);
        return out;
    }
    size_t errors() const { return capture_.countPrefix("HighScore Error: "); }
    // Takes one letter of several bytes or a longer text; it all arrives as a single input.
    void typeChar(const std::string& c) {
        atNextFrame([c](engine::Engine& e) { e.input().typeText(c); });
    }

    testsupport::HttpServer srv_;
    std::mutex m_;
    std::string reply_ = listOf(5);
    std::vector<std::string> lists_;
    struct Submission {
        std::string target, body;
    };
    std::vector<Submission> submissions_;
};

}  // namespace

TEST_F(ScoreBoard, DeathSubmitsTheRunsBestAndTheDeathPanelFillsTwoSecondsLater) {
    engine::Prefs::instance().setInt(TagDefine::BestScore, 12);
    engine::Prefs::instance().setString(TagDefine::PlayerName, "Zo\xC3\xAB & Ann Lee");
    setReply(listOf(7));
    eng().loadScene(kGameSceneName);
    // Lets the lists requested at the start arrive before the run begins.
    settled(70);
    startRun();
    frames(5);
    // Set after the run has started, and above the stored best of 12, so that 15 becomes the new
    // best.
    flow().score = 15;
    capture_.clear();
    die();
    settled(1);

    const std::string uid = Identity::uid();
    std::vector<Submission> sent;
    {
        std::lock_guard<std::mutex> lock(m_);
        // Copied so that the lock is free again before the frames below let the server answer more
        // requests.
        sent = submissions_;
    }
    ASSERT_EQ(sent.size(), 1u);
    // The exact comparison fixes the order of the parameters and the encoding: a space is %20, the
    // ampersand %26 and the two bytes of the accented letter %C3%AB. Unencoded, the ampersand
    // would end the name early.
    EXPECT_EQ(sent[0].target, "/api/score/updatescore?appId=1&uid=" + uid + "&username=Zo%C3%AB%20%26%20Ann%20Lee&score=15");
    // The body carries the name unencoded and repeats the full address of the request. The
    // accented bytes stand outside the raw literals, which do not process escapes.
    EXPECT_EQ(sent[0].body, R"({"uid":")" + uid + R"(","username":"Zo)" "\xC3\xAB" R"( & Ann Lee","score":15,"url":")" +
                                srv_.url(sent[0].target) + R"("})");
    EXPECT_EQ(capture_.count("Data to send: SendScore"), 1u);
    EXPECT_EQ(engine::Prefs::instance().getInt(TagDefine::BestScore), 15);

    auto& deathPanel = HighscoreDeathPanel::Instance();
    // With the frame after the death this makes 111 frames, and the panel is still closed. Ten
    // more make 121, just past two seconds at 60 frames each.
    settled(110);
    EXPECT_FALSE(deathPanel.guiMain->activeSelf());
    settled(10);
    ASSERT_TRUE(deathPanel.guiMain->activeSelf()) << "two seconds after the death";
    EXPECT_EQ(deathPanel.score->text, "15") << "the own best, already raised";
    settled(62);
    {
        std::lock_guard<std::mutex> lock(m_);
        EXPECT_EQ(lists_.back(), "/api/score/gethigherscore?appId=1&topN=5&score=15");
    }
    // The reply has seven entries for five rows; p5 and p6 are left out without an error.
    EXPECT_EQ(rows<HighscoreDeathPanel>(),
              (std::vector<std::string>{"p0=100", "p1=99", "p2=98", "p3=97", "p4=96"}));
    EXPECT_EQ(errors(), 0u) << "entries beyond the rows are ignored";
    EXPECT_TRUE(scene().find("HighscoreDeathGui") != nullptr);
    click("HighscoreDeathPanel/bgBtn");
    EXPECT_FALSE(deathPanel.guiMain->activeSelf());
}

// The submission goes out before the best is raised, yet carries the best including this run:
// a new best reaches the board at the death that made it.
TEST_F(ScoreBoard, SubmissionCarriesTheLargerOfTheStoredBestAndThisRun) {
    struct Case {
        int stored;  // -1: nothing stored yet
        int run;
        // The last case is the telling one: with 12 stored, a run of 7 still sends 12. The pair of
        // 12s covers a tie, and the first two a store without a best.
        int sent;
    } cases[] = {{-1, 0, 0}, {-1, 4, 4}, {12, 15, 15}, {12, 12, 12}, {12, 7, 12}};
    for (const Case& c : cases) {
        // An empty store also drops the best that the previous case left behind, which setting a
        // value could not do.
        if (c.stored < 0) engine::Prefs::instance().openInMemory();
        else engine::Prefs::instance().setInt(TagDefine::BestScore, c.stored);
        eng().loadScene(kGameSceneName);
        settled(2);
        startRun();
        frames(5);
        flow().score = c.run;
        die();
        settled(1);
        // Held only until the end of this round, so the next one can reach the server.
        std::lock_guard<std::mutex> lock(m_);
        ASSERT_FALSE(submissions_.empty());
        const std::string& target = submissions_.back().target;
        EXPECT_EQ(target.substr(target.rfind("&score=")), "&score=" + std::to_string(c.sent)) << c.stored << "/" << c.run;
        // The trailing comma keeps a 1 from matching the start of 12.
        EXPECT_NE(submissions_.back().body.find(R"("score":)" + std::to_string(c.sent) + ","), std::string::npos)
            << submissions_.back().body;
        // Makes sure that the next round looks at its own submission and not at this one.
        submissions_.clear();
    }
}

TEST_F(ScoreBoard, RowsTakeWhatTheReplyHasAndKeepTheRestOnFailure) {
    settled(70);
    capture_.clear();
    struct Step {
        std::string reply;
        std::vector<std::string> rows;
        size_t errors;
    };
    const std::vector<std::string> five{"p0=100", "p1=99", "p2=98", "p3=97", "p4=96"};
    // The steps build on each other: a row keeps what an earlier step wrote. The reply with three
    // entries changes three rows, leaves p3 and p4 and logs one error, and the broken replies
    // after it find a, b and c still there. A null username is shown as empty text. The padded
    // reply is listOf(5) without its closing brace, continued by one more key; it restores all
    // five rows, which the last step must then keep.
    const Step steps[] = {
        {listOf(7), five, 0},
        {R"({"highscore":[{"username":"a","score":1},{"username":"b","score":2},{"username":"c","score":3}]})",
         {"a=1", "b=2", "c=3", "p3=97", "p4=96"}, 1},
        {"", {"a=1", "b=2", "c=3", "p3=97", "p4=96"}, 1},
        {"<html>busy</html>", {"a=1", "b=2", "c=3", "p3=97", "p4=96"}, 1},
        {R"({"other":1})", {"a=1", "b=2", "c=3", "p3=97", "p4=96"}, 1},
        {R"({"highscore":[{"username":null,"score":5}]})", {"=5", "b=2", "c=3", "p3=97", "p4=96"}, 1},
        // Read off the frame, and read right: a deep value under a key the list does not have.
        {listOf(5).substr(0, listOf(5).size() - 1) + R"(,"pad":)" + nested(520000) + "}", five, 0},
        {nested(520000), five, 1},
    };
    for (const Step& s : steps) {
        // Only the first 80 characters, since two of the replies are over a million long.
        SCOPED_TRACE(s.reply.substr(0, 80));
        setReply(s.reply);
        capture_.clear();
        // Opening the panel asks for the list anew, which is why it is closed again at the end of
        // each step.
        click("rankBtn");
        settled(62);
        EXPECT_EQ(rows<HighscorePanel>(), s.rows);
        EXPECT_EQ(errors(), s.errors);
        click("HighscorePanel/closeBtn");
        EXPECT_FALSE(HighscorePanel::Instance().guiMain->activeSelf());
    }
}

TEST_F(ScoreBoard, NameFieldStartsWithTheDeviceNameAndStoresEveryKeystroke) {
    auto& prefs = engine::Prefs::instance();
    settled(2);
    auto& field = *HighscorePanel::Instance().playerName;
    EXPECT_EQ(field.text(), Identity::deviceName());
    EXPECT_EQ(HighscoreDeathPanel::Instance().playerName->text(), Identity::deviceName());
    EXPECT_FALSE(prefs.hasKey(TagDefine::PlayerName)) << "filling the field stores nothing";
    // The field takes as many letters as the server keeps of a name.
    EXPECT_EQ(static_cast<std::size_t>(field.characterLimit), protocol::kMaxNameChars);

    click("rankBtn");
    click("HighscorePanel/playerName");
    ASSERT_TRUE(field.isFocused());
    while (!field.text().empty()) {
        // Press and release get a frame each, so that every round counts as a new keystroke and
        // removes one letter.
        atNextFrame([](engine::Engine& e) { e.input().pressKey(engine::Key::Backspace); });
        atNextFrame([](engine::Engine& e) { e.input().releaseKey(engine::Key::Backspace); });
    }
    EXPECT_TRUE(prefs.hasKey(TagDefine::PlayerName));
    // The fallback of a question mark would show if the key were missing rather than empty.
    EXPECT_EQ(prefs.getString(TagDefine::PlayerName, "?"), "") << "cleared is stored as empty";
    std::string typed;
    // Eight letters but nine bytes, as the last takes two. The store is compared after each one,
    // so saving only when the field loses focus would fail.
    for (const char* c : {"K", "i", "m", " ", "&", " ", "J", "\xC3\xB6"}) {
        typeChar(c);
        typed += c;
        EXPECT_EQ(prefs.getString(TagDefine::PlayerName), typed);
    }
    // Eight letters are in place, so 12 of these 20 fit, up to the b. Counting bytes would have
    // cut off one letter more.
    typeChar("0123456789abcdefghij");
    EXPECT_EQ(field.text(), typed + "0123456789ab") << "20 letters at most";

    startRun();
    frames(5);
    die();
    settled(1);
    std::lock_guard<std::mutex> lock(m_);
    ASSERT_EQ(submissions_.size(), 1u);
    // The name goes out as last typed, without any confirmation. No score was set and none is
    // stored, so 0 is sent.
    EXPECT_NE(submissions_[0].target.find("&username=Kim%20%26%20J%C3%B60123456789ab&score=0"), std::string::npos)
        << submissions_[0].target;
}

TEST_F(ScoreBoard, WithTheServerGoneNothingChangesAndEachListLogsOneError) {
    // The fixture has already loaded the scene with the working server; this loads it again with a
    // port where nobody listens.
    useServer("http://127.0.0.1:" + std::to_string(testsupport::closedPort()));
    capture_.clear();
    settled(70);
    EXPECT_EQ(errors(), 2u) << "one for each panel's list at start";
    click("rankBtn");
    settled(62);
    EXPECT_EQ(errors(), 3u);
    // The rows keep their placeholder, since no list has ever arrived in this scene.
    EXPECT_EQ(rows<HighscorePanel>(), std::vector<std::string>(5, "-=-"));
    click("HighscorePanel/bgBtn");
    EXPECT_FALSE(HighscorePanel::Instance().guiMain->activeSelf());
}

TEST_F(ScoreBoard, TwoDeathsWithANameTypedInBetween) {
    settled(70);
    std::string device = Identity::deviceName();
    for (int death = 0; death < 2; ++death) {
        SCOPED_TRACE(death);
        startRun();
        frames(5);
        // Scores of 3 and then 4: the second beats the stored best, so each submission shows its
        // own run's score.
        flow().score = 3 + death;
        die();
        // One frame beyond the two seconds after which the panel opens.
        settled(121);
        auto& panel = HighscoreDeathPanel::Instance();
        ASSERT_TRUE(panel.guiMain->activeSelf());
        settled(62);
        EXPECT_EQ(rows<HighscoreDeathPanel>()[0], "p0=100") << "the list after two seconds";
        if (death == 0) {
            EXPECT_EQ(panel.playerName->text(), device);
            click("HighscoreDeathPanel/playerName");
            // The letter is added at the end of the prefilled name and stored at once, for the
            // next run to send.
            typeChar("!");
        } else {
            EXPECT_EQ(panel.playerName->text(), device + "!") << "the stored name, read at the next start";
        }
        click("HighscoreDeathPanel/bgBtn");
        click("retryBtn");
        frames(2);
    }
    std::lock_guard<std::mutex> lock(m_);
    ASSERT_EQ(submissions_.size(), 2u);
    // The name contains a space, so it has to be encoded to match. The first submission left
    // before the exclamation mark was typed and so carries the plain device name.
    EXPECT_NE(submissions_[0].target.find("&username=" + percentEncode(device) + "&score=3"), std::string::npos);
    EXPECT_NE(submissions_[1].target.find("&username=" + percentEncode(device + "!") + "&score=4"), std::string::npos)
        << submissions_[1].target;
}
