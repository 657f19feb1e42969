// The records as they cross the wire: their keys and order, absent kept apart from empty, and
// what each side reads from what the other writes.
#include <string>

#include <gtest/gtest.h>

#include "protocol/AdsMessages.h"
#include "protocol/Json.h"
#include "protocol/Messages.h"
#include "protocol/ScoreMessages.h"

using namespace vantrel::protocol;

namespace {

// Reads the text as an R and writes it again. Whatever R, the function has the same type, which
// lets the tables below hold a pointer to it beside each text.
template <class R>
std::string roundTrip(const std::string& text) {
    return Json::write(Json::read<R>(text));
}

}  // namespace

// Each record read from its own JSON writes the same text back: every key, in order.
TEST(Records, EachRecordReadsAndWritesItsOwnJsonKeyForKey) {
    // A text here has to give each key its record writes, since a missing one would come back as
    // null or a default and break the match. The rank of the ranked list is the exception: it is
    // left out when absent, so that record appears both with and without it.
    const std::pair<const char*, std::string (*)(const std::string&)> cases[] = {
        {R"({"uid":"ab12","username":"Zo\u00eb & me","score":12,"url":"http://h/api/score/updatescore?appId=1"})",
         roundTrip<SendScore>},
        {R"({"status":"OK","username":"Ann","best":40,"rank":2,"total":9})", roundTrip<SendScoreResponseMessage>},
        {R"({"highscore":[{"username":"Bo","score":30},{"username":"","score":0}]})",
         roundTrip<HighscoreResponseMessage>},
        {R"({"highscore":[{"username":"Bo","score":30}],"rank":2,"total":2})",
         roundTrip<RankedHighscoreResponseMessage>},
        {R"({"highscore":[],"total":0})", roundTrip<RankedHighscoreResponseMessage>},
        {R"({"error":"wrong or missing password"})", roundTrip<RefusalMessage>},
        {R"({"status":"OK"})", roundTrip<BaseServerMessage>},
        {R"({"status":"OK","message":"m","code":-4})", roundTrip<ErrorMessage>},
        {R"({"GetAdsListResult":"{\"status\":\"OK\"}"})", roundTrip<AdsRawData>},
        {R"({"status":"OK","Data":{"ProviderId":1,"ProviderName":"House","Ads":[{"AdId":5000000000,"AdName":"a",)"
         R"("AdTypeId":1,"AdType":"Image","Content":"http://h/ads/a.png","LinkUrl":"https://l","Size":{"SizeId":1,)"
         R"("SizeName":"Popup","Width":600,"Height":300},"PlacementId":2,"Placement":{"PlacementId":2,)"
         R"("PlacementName":"Title"}}],"AdmobAdUnits":[{"AdUnitId":"u","IsBannerAd":true}]}})",
         roundTrip<AdsResponseMessage>},
    };
    // The expected text is made with ordered_json, which keeps the keys as the text orders them.
    // The plain json type sorts them by name, and the order could then not be compared.
    for (const auto& [text, trip] : cases) {
        // Non-ASCII text goes out as UTF-8 bytes: compare with what the parser makes of the escape.
        const std::string expected = nlohmann::ordered_json::parse(text).dump();
        EXPECT_EQ(trip(text), expected);
    }
}

TEST(Records, AbsentTextStaysApartFromEmptyText) {
    SendScore s;
    s.username = "";
    s.score = 3;
    // The uid and url were not set and come out as null; the username was set to the empty text
    // and comes out as "".
    EXPECT_EQ(Json::write(s), R"({"uid":null,"username":"","score":3,"url":null})");
    const auto back = Json::read<SendScore>(Json::write(s));
    EXPECT_EQ(back.uid, std::nullopt);
    EXPECT_EQ(back.username, OptString(""));

    // The same distinction inside a list: the first entry gives an empty name, the second has no
    // such key.
    const auto entry = Json::read<HighscoreResponseMessage>(R"({"highscore":[{"username":""},{"score":4}]})");
    ASSERT_EQ(entry.highscore.size(), 2u);
    EXPECT_EQ(entry.highscore[0].username, OptString(""));
    EXPECT_EQ(entry.highscore[1].username, std::nullopt);
}

TEST(Records, MissingKeysKeepTheirDefaultsAndUnknownKeysAreSkipped) {
    const auto s = Json::read<SendScore>(R"({"score":7,"extra":[1]})");
    EXPECT_EQ(s.uid, std::nullopt);
    EXPECT_EQ(s.username, std::nullopt);
    EXPECT_EQ(s.score, 7);
    EXPECT_EQ(s.url, std::nullopt);

    const auto ads = Json::read<AdsResponseMessage>(R"({"Data":{"Ads":[{"AdType":"Image"}]}})");
    EXPECT_EQ(ads.status, std::nullopt);
    // Data and its Ads are both optional. The assertion ends the test here if either is absent,
    // before the lines below dereference them.
    ASSERT_TRUE(ads.Data && ads.Data->Ads);
    EXPECT_EQ(ads.Data->ProviderId, 0);
    EXPECT_EQ(ads.Data->AdmobAdUnits, std::nullopt);
    // A reference into ads, so ads has to outlive it.
    const AdsModel& ad = ads.Data->Ads->front();
    EXPECT_EQ(ad.AdId, 0);
    EXPECT_EQ(ad.Content, std::nullopt);
    EXPECT_EQ(ad.Size, std::nullopt);
    EXPECT_EQ(ad.Placement, std::nullopt);
    // A reply without the key at all is told apart from one with an empty list.
    EXPECT_EQ(Json::read<AdsProviderModel>("{}").Ads, std::nullopt);
    EXPECT_TRUE(Json::read<AdsProviderModel>(R"({"Ads":[]})").Ads.has_value());
}

TEST(Records, AValueOfTheWrongKindIsRefusedAtItsKey) {
    // Each read is a roundTrip that should throw while reading, before anything is written.
    // 4294967296 is 2 to the power 32: cut down to 32 bits it would pass as a score of 0, so it
    // has to be refused instead. The longer keys show that the path is kept through optional
    // records and lists, as in "Data.Ads[0].Size.Width".
    const struct {
        std::string (*read)(const std::string&);
        const char* text;
        const char* key;
    } cases[] = {
        {roundTrip<SendScore>, R"({"uid":5})", "uid"},
        {roundTrip<SendScore>, R"({"score":"12"})", "score"},
        {roundTrip<SendScore>, R"({"score":12.5})", "score"},
        {roundTrip<SendScore>, R"({"score":4294967296})", "score"},
        {roundTrip<SendScore>, R"({"url":{}})", "url"},
        {roundTrip<HighscoreResponseMessage>, R"({"highscore":{"username":"a"}})", "highscore"},
        {roundTrip<HighscoreResponseMessage>, R"({"highscore":[{"score":1},{"score":true}]})", "highscore[1].score"},
        {roundTrip<AdsRawData>, R"({"GetAdsListResult":{"status":"OK"}})", "GetAdsListResult"},
        {roundTrip<AdsResponseMessage>, R"({"Data":{"Ads":[{"Size":{"Width":"wide"}}]}})", "Data.Ads[0].Size.Width"},
        {roundTrip<AdsResponseMessage>, R"({"Data":{"AdmobAdUnits":[{"IsBannerAd":1}]}})",
         "Data.AdmobAdUnits[0].IsBannerAd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            c.read(c.text);
            ADD_FAILURE() << "read";
        } catch (const JsonError& e) {
            // Only the place of the fault is compared here; the kinds are covered by the tests of
            // Json.
            EXPECT_EQ(e.key(), c.key) << e.what();
        }
    }
}

// The server writes the ranked list; the game reads it as its own and skips what it lacks.
TEST(Records, TheGameReadsTheServersRankedListAndTheAdsInsideTheirString) {
    RankedHighscoreResponseMessage ranked;
    ranked.highscore = {{"Bo", 30}, {"Ann", 12}};
    ranked.total = 2;
    // No rank is set yet, so its key is missing from the text rather than null, and total follows
    // the list directly.
    EXPECT_EQ(Json::write(ranked), R"({"highscore":[{"username":"Bo","score":30},{"username":"Ann","score":12}],)"
                                   R"("total":2})");
    ranked.rank = 2;
    // The text now holds rank and total, which HighscoreResponseMessage does not know; both are
    // skipped and the entries keep their order.
    const auto list = Json::read<HighscoreResponseMessage>(Json::write(ranked));
    ASSERT_EQ(list.highscore.size(), 2u);
    EXPECT_EQ(list.highscore[1].username, "Ann");
    EXPECT_EQ(list.highscore[1].score, 12);

    AdsProviderModel provider;
    provider.ProviderId = 1;
    // Makes the list present with one default ad, which front() needs on the next line.
    provider.Ads.emplace(1);
    provider.Ads->front().AdType = "Image";
    AdsResponseMessage message;
    message.status = "OK";
    message.Data = provider;
    // Has to come before the write. Only a few members were set, so without it ProviderName, Size
    // and AdmobAdUnits would be written as null and the checks at the end would fail.
    Json::fillAbsent(message);
    // The whole reply becomes one text value of the outer record. Writing raw escapes its quotes,
    // so the reader needs two passes: one for the outer record and one for the text inside it.
    const AdsRawData raw{Json::write(message)};
    const auto outer = Json::read<AdsRawData>(Json::write(raw));
    // The optional text is passed on as it is; were it absent, this read would throw a JsonError.
    const auto inner = Json::read<AdsResponseMessage>(outer.GetAdsListResult);
    ASSERT_TRUE(inner.Data && inner.Data->Ads && inner.Data->AdmobAdUnits);
    EXPECT_EQ(inner.Data->Ads->front().AdType, "Image");
    // Filled in before writing: every key of the format arrives, as the empty text.
    EXPECT_EQ(inner.Data->ProviderName, "");
    ASSERT_TRUE(inner.Data->Ads->front().Size);
    EXPECT_EQ(inner.Data->Ads->front().Size->SizeName, "");
    // The list that was not set arrives present but empty, so a reader can loop over it without
    // first testing for absence.
    EXPECT_TRUE(inner.Data->AdmobAdUnits->empty());
}
