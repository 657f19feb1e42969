// The server's replies read by the game's own records, and the game's own submission accepted.
#include <gtest/gtest.h>

#include "src/ads/AdsRecords.h"
#include "src/online/ScoreMessages.h"
#include "support/InProcessServer.h"

namespace {

using vantrel::server::testing::gameHeaders;
using vantrel::server::testing::InProcessServer;
using vantrel::server::testing::TempDir;

class GameRecords : public ::testing::Test {
protected:
    TempDir dir_;
    InProcessServer server_{dir_.file("scores.db"), vantrel::server::testing::writeAdsFolder(dir_)};
};

TEST_F(GameRecords, TheAdsListReadsAsJsonInsideJson) {
    auto r = server_.client().Get("/DataService.svc/json/GetAdsList?AppId=42", gameHeaders());
    ASSERT_TRUE(r);
    const auto raw = vantrel::Json::read<vantrel::AdsRawData>(r->body);
    ASSERT_TRUE(raw.GetAdsListResult);
    const auto msg = vantrel::Json::read<vantrel::AdsResponseMessage>(raw.GetAdsListResult);
    EXPECT_EQ(msg.status, "OK");
    ASSERT_TRUE(msg.Data);
    EXPECT_EQ(msg.Data->ProviderId, 1);
    ASSERT_TRUE(msg.Data->Ads);
    ASSERT_EQ(msg.Data->Ads->size(), 1u);
    const auto& ad = msg.Data->Ads->front();
    EXPECT_EQ(ad.AdId, 7);
    EXPECT_EQ(ad.AdType, "Image");
    EXPECT_EQ(ad.Content, "http://127.0.0.1:" + std::to_string(server_.port()) + "/ads/house.png");
    EXPECT_EQ(ad.LinkUrl, "https://example.com/x");
    ASSERT_TRUE(ad.Size);
    EXPECT_EQ(ad.Size->Width, 600);
    // Keys the file left out still arrive, as the empty text rather than no text.
    EXPECT_EQ(ad.AdName, "");
    ASSERT_TRUE(ad.Placement);
    EXPECT_TRUE(msg.Data->AdmobAdUnits && msg.Data->AdmobAdUnits->empty());

    // An app without ads: a list the game reads, with no ad in it.
    auto none = server_.client().Get("/DataService.svc/json/GetAdsList?AppId=7", gameHeaders());
    ASSERT_TRUE(none);
    const auto empty = vantrel::Json::read<vantrel::AdsResponseMessage>(
        vantrel::Json::read<vantrel::AdsRawData>(none->body).GetAdsListResult);
    ASSERT_TRUE(empty.Data && empty.Data->Ads);
    EXPECT_TRUE(empty.Data->Ads->empty());
}

TEST_F(GameRecords, TheGamesSubmissionIsAcceptedAndItsTopListReadsBack) {
    const std::string base = "http://127.0.0.1:" + std::to_string(server_.port());
    vantrel::SendScore score;
    score.uid = "3f2a-device";
    score.username = "Zoë & Ann";
    score.score = 42;
    const std::string url = vantrel::SendScore::submissionUrl(base, *score.uid, *score.username, score.score);
    score.url = url;
    auto c = server_.client();
    auto posted = c.Post(url.substr(base.size()).c_str(), gameHeaders(), vantrel::Json::write(score), "");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200) << posted->body;

    const std::string topUrl = *vantrel::GetTopScore().url + "&score=42";
    auto top = c.Get(topUrl.substr(topUrl.find("/api/")).c_str(), gameHeaders());
    ASSERT_TRUE(top);
    const auto list = vantrel::Json::read<vantrel::HighscoreResponseMessage>(top->body);
    ASSERT_EQ(list.highscore.size(), 1u);
    EXPECT_EQ(list.highscore[0].username, "Zoë & Ann");
    EXPECT_EQ(list.highscore[0].score, 42);
}

}  // namespace
