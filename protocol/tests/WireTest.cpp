// The addresses and headers of the requests, byte for byte as the game sends them and the
// server reads them.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/ScoreMessages.h"
#include "protocol/Wire.h"

using namespace vantrel::protocol;

TEST(Wire, PercentEncodingKeepsUnreservedAndEncodesEveryOtherByte) {
    struct Case {
        std::string in, out;
    };
    // The last input gives its length, since a string built from the bare literal would end at the
    // zero byte and only test the empty case again.
    const Case cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"Ann & Bob", "Ann%20%26%20Bob"},
        {"a+b=c?d/e#f%", "a%2Bb%3Dc%3Fd%2Fe%23f%25"},
        {"J\xC3\xBCrgen \xE5\xA4\xAA\xE9\x83\x8E", "J%C3%BCrgen%20%E5%A4%AA%E9%83%8E"},
        {std::string("\0\x7F\xFF", 3), "%00%7F%FF"},
    };
    for (const Case& c : cases) EXPECT_EQ(percentEncode(c.in), c.out) << c.in;
}

TEST(Wire, TheGamesAddresses) {
    // The '&' in the name has to come out as %26, or it would start another parameter; the two
    // UTF-8 bytes of 'ë' are encoded one by one.
    EXPECT_EQ(SendScore::submissionUrl("http://127.0.0.1:8080", "ab12", "Zoë & me", 12),
              "http://127.0.0.1:8080/api/score/updatescore?appId=1&uid=ab12&username=Zo%C3%AB%20%26%20me&score=12");
    // Empty values keep their keys, and a negative score keeps its plain minus sign.
    EXPECT_EQ(SendScore::submissionUrl("http://h", "", "", -3),
              "http://h/api/score/updatescore?appId=1&uid=&username=&score=-3");
    EXPECT_EQ(topListUrl("https://scores.example"), "https://scores.example/api/score/gethigherscore?appId=1&topN=5");
    EXPECT_EQ(adsListUrl("http://ads:81"), "http://ads:81/DataService.svc/json/GetAdsList?AppId=42");
    EXPECT_EQ(replayUrl("http://127.0.0.1:8080", "ab12", "Zoë & me"),
              "http://127.0.0.1:8080/api/score/replay?appId=1&uid=ab12&username=Zo%C3%AB%20%26%20me");
    // The game asks for no more than a list may hold.
    EXPECT_LE(static_cast<std::size_t>(kTopFive), kMaxTopN);
}

TEST(Wire, EveryRequestCarriesTheFiveHeadersInOrder) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"accept", "application/json"},
        {"accept-encoding", "gzip, deflate"},
        {"accept-language", "en-US,en;q=0.8"},
        {"UserName", "Android"},
        {"Password", "7!#;:4-%&.9"},
    };
    // Comparing vectors of pairs checks the count, the order and the exact case of names and
    // values, so a swapped or extra header fails.
    EXPECT_EQ(requestHeaders("7!#;:4-%&.9"), expected);
}
