// Both top-five panels drawn with what a server may send: names of 20 of the widest letters,
// names in other scripts and directions, and scores up to the server's cap. Every label's ink
// must stay inside its own rect (so inside its row's band, and a name never in the score's
// column), and every letter must come from a font that has it. The screens are written as PNGs
// under the test temp folder for a person to look at.
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/platform/Prefs.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/RectTransform.h"
#include "src/core/Settings.h"
#include "src/core/TagDefine.h"
#include "src/online/HighscoreDeathPanel.h"
#include "src/online/HighscorePanel.h"
#include "tests/support/GameFixture.h"
#include "tests/support/LocalServers.h"
#include "tests/support/OnlineFixture.h"

using namespace vantrel;

namespace {

struct Entry {
    std::string name;
    int score;
};

std::string listOf(const std::vector<Entry>& entries) {
    nlohmann::json list = nlohmann::json::array();
    for (const Entry& e : entries) list.push_back({{"username", e.name}, {"score", e.score}});
    return nlohmann::json{{"highscore", list}}.dump();
}

std::string times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The widest names the server lets through (20 code points) and the highest score it keeps.
const std::vector<Entry> kWide = {
    {times("W", 20), 36000},
    {times("\xEF\xBC\xB7", 20), 35999},  // FULLWIDTH W
    {times("\xEF\xB7\xBA", 20), 34567},  // ARABIC LIGATURE SALLALLAHOU ALAYHE WASALLAM
    {"\xE0\xA4\x85\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA4\xB0\xE0\xA5\x8D\xE0\xA4\xB0\xE0\xA4\xBE\xE0\xA4\xB7"
     "\xE0\xA5\x8D\xE0\xA4\x9F\xE0\xA5\x8D\xE0\xA4\xB0\xE0\xA5\x80\xE0\xA4\xAF\xE0\xA4\x95\xE0\xA4\xB0\xE0\xA4\xA3"
     "\xE0\xA4\xAE\xE0\xA5\x8D",  // a 20-code-point Devanagari word
     30000},
    {"\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xD0\x96\xD1\x91\xD0\xBB\xD1\x83\xD0\xB4\xD0\xB5\xD0\xB2 Zo\xC3\xAB",
     -2147483647 - 1},  // Greek, Cyrillic, Latin; a score no honest server sends
};

// Names in the scripts the board may hold, both directions, mixed.
const std::vector<Entry> kScripts = {
    {"\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E \xE3\x82\x84\xE3\x81\xBE\xE3\x81\xA0 \xE3\x82\xBF\xE3\x83\xAD\xE3\x82\xA6",
     36000},                                                                           // Chinese, Japanese
    {"\xEA\xB9\x80\xEB\xAF\xBC\xEC\xA4\x80 \xEC\x9D\xB4\xEC\x84\x9C\xEC\x97\xB0", 20000},  // Korean
    {"\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF \xD8\xB9\xD9\x84\xD9\x8A \xEF\xB7\xBA", 999},     // Arabic
    {"David \xD7\x93\xD7\x95\xD7\x93 \xD7\x9B\xD7\x94\xD7\x9F 42", 10},                 // Latin and Hebrew
    {"\xE0\xA4\xB8\xE0\xA5\x81\xE0\xA4\xA8\xE0\xA5\x80\xE0\xA4\xA4\xE0\xA4\xBE \xE0\xA4\xA6\xE0\xA5\x87\xE0\xA4\xB5"
     "\xE0\xA5\x80",
     0},  // Devanagari
};

class TopFiveFit : public testsupport::GameTest {
protected:
    TopFiveFit() : GameTest(true) {
        srv_.server.Get("/api/score/gethigherscore", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(m_);
            res.set_content(reply_, "application/json");
        });
        srv_.server.Post("/api/score/updatescore", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{}", "application/json");
        });
        srv_.start();
        const auto file = data_.path / "settings.json";
        std::ofstream(file) << R"({"scoreServerUrl": ")" + srv_.url("") + R"(", "adsServerUrl": ")" + srv_.url("") +
                                   R"("})";
        Settings::instance().load(file.string());
        engine::Prefs::instance().setInt(TagDefine::BestScore, 36000);
        engine::Prefs::instance().setString(TagDefine::PlayerName, times("\xEF\xBC\xB7", 20));
        eng().loadScene(kGameSceneName);
    }
    ~TopFiveFit() override {
        srv_.stop();
        Settings::instance().reset();
    }

    void setReply(const std::vector<Entry>& entries) {
        std::lock_guard<std::mutex> lock(m_);
        reply_ = listOf(entries);
    }
    void settled(int n) {
        for (int i = 0; i < n; ++i) {
            testsupport::settleNetwork(engine::net::HttpClient::of(eng()));
            frames(1);
        }
    }

    engine::RenderSystem& rs() { return *eng().system<engine::RenderSystem>(); }
    std::vector<uint8_t> frame() {
        frames(1);
        return rs().frameRGBA();
    }

    // Where `label`'s ink is: the pixels that change when only that label is hidden.
    struct Ink {
        int count = 0, outside = 0;
        engine::Rect box{};
    };
    Ink inkOf(engine::Text& label) {
        const std::vector<uint8_t> with = frame();
        const engine::Color was = label.color;
        label.color.a = 0;
        const std::vector<uint8_t> without = frame();
        label.color = was;
        const int W = rs().frameWidth(), H = rs().frameHeight();
        Ink ink;
        ink.box = label.rectTransform().worldRect();
        const engine::Rect& b = ink.box;
        for (int row = 0; row < H; ++row)
            for (int x = 0; x < W; ++x) {
                const size_t i = (static_cast<size_t>(row) * W + x) * 4;
                if (with[i] == without[i] && with[i + 1] == without[i + 1] && with[i + 2] == without[i + 2]) continue;
                const float y = static_cast<float>(H - 1 - row);  // origin bottom-left, as the rects
                ++ink.count;
                if (x < b.x || x >= b.x + b.w || y < b.y || y >= b.y + b.h) ++ink.outside;
            }
        return ink;
    }

    template <class Panel>
    void expectEveryLabelInItsRect(Panel& panel) {
        ASSERT_EQ(rs().frameWidth(), engine::RenderSystem::kTargetWidth);
        // The world under the panel stands still, so a change between two frames is a label's.
        eng().time().timeScale = 0;
        ASSERT_EQ(frame(), frame()) << "nothing else moves";
        for (size_t i = 0; i < panel.scoreList.size(); ++i) {
            HighscoreItem& row = *panel.scoreList[i];
            const engine::Rect band = row.gameObject().getComponent<engine::RectTransform>()->worldRect();
            for (engine::Text* label : {row.no.raw(), row.username.raw(), row.score.raw()}) {
                SCOPED_TRACE("row " + std::to_string(i + 1) + " " + label->gameObject().name() + " \"" + label->text +
                             "\"");
                const engine::Rect box = label->rectTransform().worldRect();
                ASSERT_TRUE(box.x >= band.x && box.y >= band.y && box.x + box.w <= band.x + band.w &&
                            box.y + box.h <= band.y + band.h)
                    << "the label's rect is inside the row's band";
                const Ink ink = inkOf(*label);
                EXPECT_GT(ink.count, 40) << "drawn";
                EXPECT_EQ(ink.outside, 0) << "ink outside the label's rect";
            }
            EXPECT_LE(row.username->rectTransform().worldRect().x + row.username->rectTransform().worldRect().w,
                      row.score->rectTransform().worldRect().x)
                << "the name's column ends before the score's";
        }
        for (engine::Text* label : {panel.score.raw(), panel.playerName->textComponent.raw()}) {
            SCOPED_TRACE(label->gameObject().name() + " \"" + label->text + "\"");
            const Ink ink = inkOf(*label);
            EXPECT_GT(ink.count, 40) << "drawn";
            EXPECT_EQ(ink.outside, 0) << "ink outside the label's rect";
        }
    }

    testsupport::HttpServer srv_;
    std::mutex m_;
    std::string reply_ = listOf(kWide);
};

}  // namespace

TEST_F(TopFiveFit, TheTitlePanelFitsTheWidestNamesAndTheHighestScores) {
    setReply(kWide);
    settled(70);
    click("rankBtn");
    settled(62);
    auto& panel = HighscorePanel::Instance();
    ASSERT_TRUE(panel.guiMain->activeSelf());
    ASSERT_EQ(panel.scoreList[0]->username->text, kWide[0].name);
    EXPECT_TRUE(rs().savePng(testing::TempDir() + "vantrel-topfive-title.png"));
    expectEveryLabelInItsRect(panel);
    EXPECT_EQ(capture_.countPrefix("UI text: no font has"), 0u) << "every letter from a font that has it";
}

TEST_F(TopFiveFit, TheDeathPanelFitsNamesInEveryScriptAndDirection) {
    setReply(kScripts);
    settled(70);
    startRun();
    frames(5);
    die();
    settled(121);
    auto& panel = HighscoreDeathPanel::Instance();
    ASSERT_TRUE(panel.guiMain->activeSelf());
    settled(62);
    ASSERT_EQ(panel.scoreList[0]->username->text, kScripts[0].name);
    EXPECT_TRUE(rs().savePng(testing::TempDir() + "vantrel-topfive-death.png"));
    expectEveryLabelInItsRect(panel);
    EXPECT_EQ(capture_.countPrefix("UI text: no font has"), 0u) << "every letter from a font that has it";
}
