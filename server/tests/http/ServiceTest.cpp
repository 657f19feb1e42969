// The server over HTTP on loopback, against every store backend.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "protocol/AdsMessages.h"
#include "protocol/Json.h"
#include "protocol/ScoreMessages.h"
#include "protocol/Wire.h"
#include "support/InProcessServer.h"
#include "support/StoreBackends.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace vantrel::server {
namespace {

using Json = nlohmann::ordered_json;
using testing::gameHeaders;
using testing::InProcessServer;
using testing::StoreBackend;
using testing::TempDir;

class Http : public ::testing::TestWithParam<StoreBackend> {
protected:
    void SetUp() override {
        if (auto why = GetParam().skipReason(); !why.empty()) GTEST_SKIP() << why;
        start();
    }

    void start(ServiceOptions options = {}, std::int32_t maxScore = 36000) {
        server_.reset();
        if (location_.empty()) location_ = GetParam().freshLocation(dir_);
        // Generous limits unless a case is about them.
        if (options.addressRate == ServiceOptions{}.addressRate) options.addressRate = 0;
        if (options.uidRate == ServiceOptions{}.uidRate) options.uidRate = 0;
        server_ = std::make_unique<InProcessServer>(location_, testing::writeAdsFolder(dir_), options, maxScore);
    }

    static std::string submitPath(const std::string& query) { return "/api/score/updatescore?" + query; }

    // A submission as the game sends it: the same values in the query and the body.
    httplib::Result submit(const std::string& uid, const std::string& name, int score, int appId = 1) {
        const std::string body = Json{{"uid", uid}, {"username", name}, {"score", score},
                                      {"url", "http://127.0.0.1/x"}}.dump();
        const std::string query = "appId=" + std::to_string(appId) + "&uid=" + protocol::percentEncode(uid) +
                                  "&username=" + protocol::percentEncode(name) +
                                  "&score=" + std::to_string(score);
        return post(submitPath(query), body);
    }

    httplib::Result post(const std::string& path, const std::string& body,
                         const httplib::Headers& headers = gameHeaders()) {
        auto c = server_->client();
        return c.Post(path.c_str(), headers, body, "");
    }

    httplib::Result get(const std::string& path, const httplib::Headers& headers = gameHeaders()) {
        auto c = server_->client();
        return c.Get(path.c_str(), headers);
    }

    Json topJson(int n = 5, int appId = 1, const std::string& extra = "&score=0") {
        auto r = get("/api/score/gethigherscore?appId=" + std::to_string(appId) + "&topN=" + std::to_string(n) + extra);
        EXPECT_TRUE(r);
        if (!r) return {};
        EXPECT_EQ(r->status, 200) << r->body;
        return Json::parse(r->body);
    }

    std::vector<std::string> topNames(int n = 5, int appId = 1) {
        std::vector<std::string> names;
        const Json top = topJson(n, appId);
        for (const auto& e : top["highscore"]) names.push_back(e["username"]);
        return names;
    }

    TempDir dir_;
    std::string location_;
    std::unique_ptr<InProcessServer> server_;
};

TEST_P(Http, ASubmissionIsStoredRankedAndShownInTheTopList) {
    auto r = submit("dev-1", "Ann", 12);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    const Json reply = Json::parse(r->body);
    EXPECT_EQ(reply["best"], 12);
    EXPECT_EQ(reply["rank"], 1);
    EXPECT_EQ(submit("dev-2", "Bo", 30)->status, 200);

    const Json top = topJson(5, 1, "&score=20");
    EXPECT_EQ(top.dump(), R"({"highscore":[{"username":"Bo","score":30},{"username":"Ann","score":12}],"rank":2,"total":2})");
    // Read back with the game's own reply record: extra keys are skipped.
    const auto msg = protocol::Json::read<protocol::HighscoreResponseMessage>(top.dump());
    ASSERT_EQ(msg.highscore.size(), 2u);
    EXPECT_EQ(msg.highscore[0].username, "Bo");

    // The board lives in the store: a restarted server shows the same list.
    start();
    EXPECT_EQ(topNames(), (std::vector<std::string>{"Bo", "Ann"}));
}

TEST_P(Http, BestNeverGoesDownAndTheNameFollowsTheLatestSubmission) {
    submit("p", "First", 40);
    auto r = submit("p", "Second", 10);
    ASSERT_TRUE(r);
    EXPECT_EQ(Json::parse(r->body)["best"], 40);
    const Json top = topJson();
    ASSERT_EQ(top["highscore"].size(), 1u);
    EXPECT_EQ(top["highscore"][0]["username"], "Second");
    EXPECT_EQ(top["highscore"][0]["score"], 40);
    EXPECT_EQ(top["total"], 1);
}

TEST_P(Http, TiesGoToWhoReachedTheScoreFirst) {
    submit("a", "A", 20);
    submit("b", "B", 25);
    submit("c", "C", 25);
    submit("a", "A", 25);  // a reaches 25 last
    submit("b", "B", 25);  // b resubmits its best: it keeps its place
    EXPECT_EQ(topNames(), (std::vector<std::string>{"B", "C", "A"}));
}

TEST_P(Http, TopListsHoldAtMostTheAskedNumberUpToAHundred) {
    for (int i = 0; i < 105; ++i) ASSERT_EQ(submit("u" + std::to_string(i), "n" + std::to_string(i), i)->status, 200);
    EXPECT_EQ(topJson(100)["highscore"].size(), 100u);
    EXPECT_EQ(topJson(100)["highscore"][99]["score"], 5);
    EXPECT_EQ(topJson(5)["highscore"].size(), 5u);
    EXPECT_EQ(topJson(1)["highscore"][0]["score"], 104);
    EXPECT_EQ(topJson(5)["total"], 105);
    for (const char* n : {"0", "101", "-1", "x", "5.5"}) {
        auto r = get(std::string("/api/score/gethigherscore?appId=1&topN=") + n);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << n;
    }
}

TEST_P(Http, EachListedAppIsItsOwnBoardAndNoOtherHasOne) {
    ServiceOptions apps;
    apps.apps = {1, 7, 8};
    start(apps);
    submit("u", "One", 5, 1);
    submit("u", "Seven", 9, 7);
    EXPECT_EQ(topNames(5, 1), std::vector<std::string>{"One"});
    EXPECT_EQ(topNames(5, 7), std::vector<std::string>{"Seven"});
    const Json empty = topJson(5, 8);
    EXPECT_TRUE(empty["highscore"].empty());
    EXPECT_EQ(empty["total"], 0);

    // Any other whole number is no app of ours: no board is made for it, either way.
    for (const int other : {2, 0, -1, 9, 2147483647}) {
        SCOPED_TRACE(other);
        auto s = submit("u", "Other", 3, other);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->status, 404) << s->body;
        auto t = get("/api/score/gethigherscore?appId=" + std::to_string(other) + "&topN=5");
        ASSERT_TRUE(t);
        EXPECT_EQ(t->status, 404) << t->body;
        EXPECT_EQ(Json::parse(t->body)["error"], "no such app");
    }
    // By default the game's own board alone.
    start();
    EXPECT_EQ(topNames(5, 1), std::vector<std::string>{"One"});
    EXPECT_EQ(get("/api/score/gethigherscore?appId=7&topN=5")->status, 404);
    // The ads list keeps its own app ids, from the ads file.
    EXPECT_EQ(get("/DataService.svc/json/GetAdsList?AppId=42")->status, 200);
}

TEST_P(Http, NamesAreCutToTwentyCharactersAndLoseControlCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Zoë Ünal-Ågren the Great", "Zoë Ünal-Ågren the G"},
        {"tab\there\nnew\x7f", "tabherenew"},
        {"\xc2\x85" "c1 control", "c1 control"},
        {"", ""},
        {"a&b c=d", "a&b c=d"},
        // Characters that reorder or hide text on another player's screen.
        {"evil\u202Egnp.exe", "evilgnp.exe"},
        {"\u2066iso\u2069late\u2067d\u2068", "isolated"},
        {"zero\u200Bwidth\u200D\u2060\uFEFF", "zerowidth"},
        {"mark\u200E\u200F\u061Cs\u00AD", "marks"},
        {"tag\U000E0041\U000E007F", "tag"},
        {"Zoë\u202A\u202B\u202C\u202D line\u2028", "Zoë line"},
    };
    int i = 0;
    for (const auto& [sent, kept] : cases) {
        const std::string uid = "n" + std::to_string(i++);
        auto r = submit(uid, sent, 1000 - i);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
        EXPECT_EQ(Json::parse(r->body)["username"], kept);
    }
    EXPECT_EQ(topNames(5)[0], "Zoë Ünal-Ågren the G");
}

// Each bad submission gets its 4xx and changes nothing.
TEST_P(Http, BadSubmissionsAreRefusedAndChangeNothing) {
    submit("known", "K", 10);
    struct Case {
        const char* name;
        std::string query;
        std::string body;
        int status;
    };
    const std::string ok = "appId=1";
    const std::vector<Case> cases = {
        {"negative score", ok, R"({"uid":"x","username":"X","score":-1})", 400},
        {"fractional score", ok, R"({"uid":"x","username":"X","score":12.5})", 400},
        {"whole score written as a fraction", ok, R"({"uid":"x","username":"X","score":12.0})", 400},
        {"score as text", ok, R"({"uid":"x","username":"X","score":"12"})", 400},
        {"score over the ceiling", ok, R"({"uid":"x","username":"X","score":36001})", 400},
        {"huge score", ok, R"({"uid":"x","username":"X","score":1e300})", 400},
        {"no score", ok, R"({"uid":"x","username":"X"})", 400},
        {"no uid", ok, R"({"username":"X","score":1})", 400},
        {"empty uid", ok, R"({"uid":"","username":"X","score":1})", 400},
        {"uid with a control character", ok, "{\"uid\":\"a\\u0001\",\"score\":1}", 400},
        {"name not a string", ok, R"({"uid":"x","username":5,"score":1})", 400},
        {"url not a string", ok, R"({"uid":"x","score":1,"url":5})", 400},
        {"body not JSON", ok, "uid=x&score=1", 400},
        {"a key given twice", ok, R"({"uid":"x","uid":"known","score":1})", 400},
        {"the score given twice", ok, R"({"uid":"x","score":1,"score":35000})", 400},
        {"a key given twice deeper down", ok, R"({"uid":"x","score":1,"extra":{"a":1,"a":2}})", 400},
        {"body a JSON array", ok, "[1,2]", 400},
        {"empty body", ok, "", 400},
        {"invalid UTF-8 in the body", ok, "{\"uid\":\"x\",\"username\":\"\xff\xfe\",\"score\":1}", 400},
        {"overlong UTF-8", ok, "{\"uid\":\"x\",\"username\":\"\xc0\xaf\",\"score\":1}", 400},
        {"body over 4 KiB", ok, R"({"uid":"x","score":1,"url":")" + std::string(5000, 'a') + "\"}", 413},
        {"no appId", "", R"({"uid":"x","score":1})", 400},
        {"appId not a number", "appId=one", R"({"uid":"x","score":1})", 400},
        {"appId twice", "appId=1&appId=2", R"({"uid":"x","score":1})", 400},
        {"query score disagrees", "appId=1&score=99", R"({"uid":"x","score":1})", 400},
        {"query uid disagrees", "appId=1&uid=known", R"({"uid":"x","score":1})", 400},
        {"query name disagrees", "appId=1&username=Y", R"({"uid":"x","username":"X","score":1})", 400},
        {"known player, query score disagrees", "appId=1&uid=known&score=30", R"({"uid":"known","score":20})", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = post(submitPath(c.query), c.body);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
        EXPECT_TRUE(Json::parse(r->body).contains("error")) << r->body;
    }
    const Json top = topJson();
    EXPECT_EQ(top["total"], 1);
    EXPECT_EQ(top["highscore"][0]["score"], 10);
}

TEST_P(Http, TheCeilingIsAnOption) {
    start({}, 100);
    EXPECT_EQ(submit("a", "A", 100)->status, 200);
    EXPECT_EQ(submit("a", "A", 101)->status, 400);
}

TEST_P(Http, ApiRoutesNeedTheServicePassword) {
    const std::vector<std::string> paths = {"/api/score/gethigherscore?appId=1&topN=5&score=0",
                                            "/DataService.svc/json/GetAdsList?AppId=42", "/api/nothing"};
    const std::vector<std::pair<const char*, std::optional<std::string>>> passwords = {
        {"missing", std::nullopt},
        {"empty", ""},
        {"wrong", "x!#;:4-%&.9"},
        {"a prefix", "7!#;:4-%&."},
        {"longer", "7!#;:4-%&.9!"},
        {"other case of a letter-free text differs only by a digit", "7!#;:4-%&.8"},
    };
    for (const auto& path : paths) {
        for (const auto& [what, pw] : passwords) {
            SCOPED_TRACE(path + " / " + what);
            httplib::Headers h = gameHeaders();
            h.erase("Password");
            if (pw) h.emplace("Password", *pw);
            auto r = get(path, h);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 401);
        }
    }
    httplib::Headers h = gameHeaders();
    h.erase("Password");
    EXPECT_EQ(post(submitPath("appId=1"), R"({"uid":"x","score":1})", h)->status, 401);
    EXPECT_EQ(topJson()["total"], 0);
    // The ad images and the health check are public.
    EXPECT_EQ(get("/ads/house.png", {})->status, 200);
    EXPECT_EQ(get("/healthz", {})->status, 200);
}

TEST_P(Http, TheAdsListIsJsonInsideJsonWithEveryKey) {
    auto r = get("/DataService.svc/json/GetAdsList?AppId=42");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    const Json outer = Json::parse(r->body);
    ASSERT_TRUE(outer["GetAdsListResult"].is_string());
    const Json inner = Json::parse(outer["GetAdsListResult"].get<std::string>());
    // Every key of every record, in order, also those the file left out.
    EXPECT_EQ(inner.dump(),
              R"({"status":"OK","Data":{"ProviderId":1,"ProviderName":"House","Ads":[{"AdId":7,"AdName":"",)"
              R"("AdTypeId":0,"AdType":"Image","Content":"http://127.0.0.1:)" + std::to_string(server_->port()) +
                  R"(/ads/house.png","LinkUrl":"https://example.com/x","Size":{"SizeId":0,"SizeName":"",)"
                  R"("Width":600,"Height":300},"PlacementId":0,"Placement":{"PlacementId":0,"PlacementName":""}}],)"
                  R"("AdmobAdUnits":[]}})");
    // The records read it back, and the image it names is served.
    const auto raw = protocol::Json::read<protocol::AdsRawData>(r->body);
    const auto msg = protocol::Json::read<protocol::AdsResponseMessage>(raw.GetAdsListResult);
    ASSERT_TRUE(msg.Data && msg.Data->Ads);
    ASSERT_EQ(msg.Data->Ads->size(), 1u);
    const std::string content = msg.Data->Ads->front().Content.value_or("");
    const auto img = get(content.substr(content.find("/ads/")), {});
    ASSERT_TRUE(img);
    EXPECT_EQ(img->status, 200);
    EXPECT_EQ(img->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(img->body, std::string("\x89PNG\r\n\x1a\n-house-"));

    for (const char* app : {"1", "999", "-5"}) {
        SCOPED_TRACE(app);
        auto other = get(std::string("/DataService.svc/json/GetAdsList?AppId=") + app);
        ASSERT_TRUE(other);
        EXPECT_EQ(other->status, 200);
        const auto empty = Json::parse(Json::parse(other->body)["GetAdsListResult"].get<std::string>());
        EXPECT_TRUE(empty["Data"]["Ads"].empty());
    }
    EXPECT_EQ(get("/DataService.svc/json/GetAdsList")->status, 400);
}

TEST_P(Http, AdImagesComeFromTheAdsFolderOnly) {
    std::filesystem::create_directories(dir_.path() / "sub");
    std::ofstream(dir_.file("sub/inner.png")) << "inner";
    std::ofstream(dir_.file(".hidden.png")) << "hidden";
    std::filesystem::create_symlink("/etc/hostname", dir_.path() / "link.png");
    const std::string parent = dir_.path().parent_path().filename().string();
    for (const std::string name :
         {"../ads.json", "ads.json", "..%2fads.json", "%2e%2e%2f%2e%2e%2fetc%2fpasswd", "sub/inner.png",
          "sub%2finner.png", ".hidden.png", "link.png", "missing.png", "", "%00.png", "house.png%00",
          "..\\house.png", "/etc/passwd"}) {
        SCOPED_TRACE(name);
        auto r = get("/ads/" + name, {});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404) << r->body;
    }
}

TEST_P(Http, OtherRoutesAnswer404InJson) {
    for (const char* path : {"/", "/api", "/api/score", "/DataService.svc/json/Other", "/healthz/x", "/ads"}) {
        SCOPED_TRACE(path);
        auto r = get(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404);
        EXPECT_EQ(Json::parse(r->body)["error"], "no such route");
    }
    auto r = post("/api/score/gethigherscore?appId=1", "{}");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    // A route's path is matched letter for letter: a look-alike outside the password's paths
    // reaches no handler.
    for (const char* path : {"/DataServiceXsvc/json/GetAdsList?AppId=42", "/DataService.svc/json/GetAdsList/x"}) {
        SCOPED_TRACE(path);
        for (const httplib::Headers& headers : {gameHeaders(), httplib::Headers{}}) {
            auto other = get(path, headers);
            ASSERT_TRUE(other);
            EXPECT_NE(other->status, 200) << other->body;
            EXPECT_TRUE(Json::parse(other->body).contains("error")) << other->body;
        }
    }
}

TEST_P(Http, TheAccessLogHasOneLineWithoutTheQueryPerRequest) {
    // The start-up health check has its line too.
    const std::size_t before = server_->accessLines(1).size();
    submit("secret-uid", "SecretName", 3);
    get("/api/score/gethigherscore?appId=1&topN=5&score=3");
    get("/nowhere", {});
    const auto lines = server_->accessLines(before + 3);
    // Lines of requests on different connections may come in either order.
    for (const char* expected : {"POST /api/score/updatescore 200 ", "GET /api/score/gethigherscore 200 ",
                                 "GET /nowhere 404 "}) {
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(expected); }),
                  1)
            << expected;
    }
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("Secret"), std::string::npos) << line;
        EXPECT_EQ(line.find(testing::kTestPassword), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with("us")) << line;
    }
}

TEST_P(Http, TooManyRequestsFromOneAddressOrForOneUid) {
    ServiceOptions perUid;
    perUid.uidRate = 0.001;
    perUid.uidBurst = 2;
    start(perUid);
    EXPECT_EQ(submit("busy", "B", 1)->status, 200);
    EXPECT_EQ(submit("busy", "B", 2)->status, 200);
    EXPECT_EQ(submit("busy", "B", 3)->status, 429);
    EXPECT_EQ(submit("calm", "C", 3)->status, 200);
    EXPECT_EQ(topJson()["highscore"][0]["score"], 3);

    ServiceOptions perAddress;
    perAddress.addressRate = 0.001;
    perAddress.addressBurst = 3;
    start(perAddress);
    // Starting the server spent some of the burst already; the rest is refused.
    std::vector<int> statuses;
    for (int i = 0; i < 10; ++i) statuses.push_back(get("/healthz", {})->status);
    EXPECT_EQ(statuses.front(), 200);
    EXPECT_GE(std::count(statuses.begin(), statuses.end(), 429), 7);
    EXPECT_EQ(statuses.back(), 429);
}

// Behind a proxy every request comes from its address: the client is the one it names.
TEST_P(Http, ARequestFromATrustedProxyCountsForTheClientItNames) {
    const auto from = [&](const std::string& client) {
        httplib::Headers h;
        h.emplace("X-Forwarded-For", "10.9.9.9, " + client);
        return get("/healthz", h)->status;
    };
    ServiceOptions behindProxy;
    behindProxy.addressRate = 0.001;
    behindProxy.addressBurst = 3;
    behindProxy.trustedProxies = {"127.0.0.1"};
    start(behindProxy);
    std::vector<int> a;
    for (int i = 0; i < 4; ++i) a.push_back(from("203.0.113.5"));
    EXPECT_EQ(a, (std::vector<int>{200, 200, 200, 429}));
    EXPECT_EQ(from("203.0.113.6"), 200);
    EXPECT_EQ(from("2001:db8::1"), 200);

    // Not a trusted proxy: the header is the client's own word and changes nothing.
    ServiceOptions direct;
    direct.addressRate = 0.001;
    direct.addressBurst = 3;
    start(direct);
    int limited = 0;
    for (int i = 0; i < 6; ++i) limited += from("198.51.100." + std::to_string(i)) == 429;
    EXPECT_GE(limited, 3);
}

// Random queries and bodies, some built from the real request: never a 5xx, never a crash,
// and the server still answers afterwards.
TEST_P(Http, FuzzedQueriesAndBodiesNeverBreakTheServer) {
    std::mt19937 rng(20261223);
    const std::vector<std::string> pieces = {
        "appId=1", "appId=", "appId=-1", "appId=99999999999", "uid=a", "uid=%00", "username=%ff",
        "score=1", "score=-0", "score=1e9", "topN=5", "topN=100", "topN=%20", "&&", "=", "%", "%zz",
        "score=00000000000000000000001", "AppId=42"};
    const std::vector<std::string> bodies = {
        R"({"uid":"f","username":"F","score":1,"url":""})", R"({"uid":null,"score":null})",
        R"({"uid":"f","score":9223372036854775807})", R"({"uid":"f","score":-9223372036854775808})",
        R"({"uid":"f","score":18446744073709551615})", R"({"uid":{"a":1},"score":[1]})", "{", "null",
        "\"just text\"", std::string("{\"uid\":\"f\",\"score\":1}\0trail", 26), "[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]"};
    const std::vector<std::string> paths = {"/api/score/updatescore", "/api/score/gethigherscore",
                                            "/DataService.svc/json/GetAdsList", "/ads/", "/healthz"};
    auto c = server_->client();
    for (int i = 0; i < 300; ++i) {
        std::string query;
        for (int k = static_cast<int>(rng() % 5); k > 0; --k) query += pieces[rng() % pieces.size()] + "&";
        std::string body = bodies[rng() % bodies.size()];
        // Flip a few bytes, sometimes.
        for (int k = static_cast<int>(rng() % 3); k > 0 && !body.empty(); --k)
            body[rng() % body.size()] = static_cast<char>(rng() % 256);
        const std::string path = paths[rng() % paths.size()] + "?" + query;
        auto r = rng() % 2 ? c.Post(path.c_str(), gameHeaders(), body, "") : c.Get(path.c_str(), gameHeaders());
        ASSERT_TRUE(r) << path;
        ASSERT_LT(r->status, 500) << path << " " << body << " -> " << r->body;
    }
    EXPECT_EQ(get("/healthz", {})->status, 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, Http, ::testing::ValuesIn(testing::storeBackends()), testing::backendName);

}  // namespace
}  // namespace vantrel::server
