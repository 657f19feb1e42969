// The operator's console over HTTP, without a browser, against every store backend: sign-in,
// cookies and tokens, moderation as the game then sees it, the house ads, /metrics.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/codec/ImageHeader.h"
#include "protocol/Wire.h"
#include "support/InProcessServer.h"
#include "support/RawClient.h"
#include "support/StoreBackends.h"

#include <turbojpeg.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>
#include <sstream>

namespace vantrel::server {
namespace {

using Json = nlohmann::ordered_json;
using testing::gameHeaders;
using testing::InProcessServer;
using testing::kOperatorPassword;
using testing::StoreBackend;
using testing::TempDir;

// Runs a real server in the test process and talks to it over HTTP as both the operator and the
// game, once for each store backend. The fixture starts the server on a temporary folder, signs
// in, and keeps the session cookie and change token for later calls. A typical case submits scores
// through the game's route, changes something through the console's JSON routes, then reads the
// result back through the game's route and the audit list. Session, bans and scores are expected
// to outlive a restart, so cases call start() again midway on the same store. Two small tests at
// the end need no fixture.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A small JPEG of `w` x `h`, encoded here.
std::string jpeg(int w, int h) {
    // Every sample is mid grey, three bytes a pixel with no padding between rows, which is what
    // the pitch of 0 below tells the encoder.
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w * h * 3), 128);
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0, TurboJPEG allocates the output itself, so it has to be
    // released with tjFree after the bytes are copied out.
    tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 80, 0);
    std::string bytes(reinterpret_cast<char*>(out), size);
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

// Each case gets a fresh folder, store and server, and runs once per backend. The helpers share
// the cookie and token: signIn() fills them, withSession() turns them into headers, and call() and
// ok() send them. A case that needs the console's data has to sign in first.
class ConsoleApi : public ::testing::TestWithParam<StoreBackend> {
protected:
    // A skip here also keeps the test body from running, so a backend that is not available leaves
    // server_ null without harm. The ads folder and the store location must exist before start(),
    // which hands both to the server.
    void SetUp() override {
        if (auto why = GetParam().skipReason(); !why.empty()) GTEST_SKIP() << why;
        ads_ = testing::writeAdsFolder(dir_);
        // A real picture for the ad, as the shipped folder has.
        std::filesystem::copy_file(VANTREL_SERVER_CONSOLE_DIR "/../ads/house-ad.png", dir_.file("house.png"),
                                   std::filesystem::copy_options::overwrite_existing);
        location_ = GetParam().freshLocation(dir_);
        start();
    }

    // Builds a server on the same store and ads file, so a second call in a case acts as a
    // restart. The settings below are written over the caller's, so a case cannot change them
    // through `options`. Options are not remembered between calls: a case that restarts with
    // special ones must pass them again.
    void start(ServiceOptions options = {}, ConsoleOptions console = {}) {
        // The old server has to be gone before the new one opens the same store, so it is
        // destroyed first and not replaced in one assignment.
        server_.reset();
        // Cases submit many scores in a row from one address, 102 in the longest, and must not run
        // into the game's own rate limits.
        options.addressRate = 0;
        options.uidRate = 0;
        // The test client connects from the loopback address. Trusting it as a proxy lets a case
        // pose as another client with X-Forwarded-For, or as a TLS request with X-Forwarded-Proto.
        options.trustedProxies = {"127.0.0.1"};
        options.apps = {1, 2, 7};  // the cases' boards
        server_ = std::make_unique<InProcessServer>(location_, ads_, options, 36000, console);
    }

    // Before any sign-in both strings are empty and nothing is added. Passing false for `token`
    // leaves out the change token but keeps the cookie, which is how the token check is tested
    // alone.
    httplib::Headers withSession(httplib::Headers h = {}, bool token = true) const {
        if (!cookie_.empty()) h.emplace("Cookie", cookie_);
        if (token && !csrf_.empty()) h.emplace("X-CSRF-Token", csrf_);
        return h;
    }

    // Only a 200 replaces the stored cookie and token; after a refused sign-in the earlier
    // session's values stay in use. The raw result is returned so that a case can look at the
    // status and headers of a refusal.
    httplib::Result signIn(const std::string& password = kOperatorPassword, httplib::Headers h = {}) {
        auto c = server_->client();
        auto r = c.Post("/console/api/session", h, Json{{"password", password}}.dump(), "application/json");
        if (r && r->status == 200) {
            const std::string set = r->get_header_value("Set-Cookie");
            // A browser sends back only the name=value pair, so the attributes after the first
            // semicolon are cut off.
            cookie_ = set.substr(0, set.find(';'));
            csrf_ = Json::parse(r->body)["csrf"];
        }
        return r;
    }

    // An empty header set means "use the session", so a case that wants to call without one must
    // pass at least one header, such as Accept. The body and type are ignored for GET, and any
    // method other than GET, POST and PUT is sent as DELETE.
    httplib::Result call(const std::string& method, const std::string& path, const std::string& body = "",
                         const httplib::Headers& headers = {}, const char* type = "application/json") {
        auto c = server_->client();
        const httplib::Headers h = headers.empty() ? withSession() : headers;
        if (method == "GET") return c.Get(path.c_str(), h);
        if (method == "POST") return c.Post(path.c_str(), h, body, type);
        if (method == "PUT") return c.Put(path.c_str(), h, body, type);
        return c.Delete(path.c_str(), h, body, type);
    }

    // For calls that should succeed. It uses EXPECT because gtest's ASSERT macros work only in
    // functions returning void; a failed status is reported and the case goes on. The parse is
    // told not to throw, so a body that is not JSON gives a discarded value.
    Json ok(const std::string& method, const std::string& path, const std::string& body = "") {
        auto r = call(method, path, body);
        EXPECT_TRUE(r);
        if (!r) return {};
        EXPECT_EQ(r->status, 200) << method << " " << path << ": " << r->body;
        return Json::parse(r->body, nullptr, false);
    }

    // Sends a score as the game does, with the game's headers and no console session. An ASSERT
    // that fails here leaves only this helper, not the case that called it.
    void submit(const std::string& uid, const std::string& name, int score, int app = 1) {
        auto c = server_->client();
        const std::string body = Json{{"uid", uid}, {"username", name}, {"score", score}, {"url", ""}}.dump();
        auto r = c.Post(("/api/score/updatescore?appId=" + std::to_string(app)).c_str(), gameHeaders(), body, "");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << r->body;
    }

    // The game's own top-list request.
    Json top(int app = 1, int n = 100) {
        auto c = server_->client();
        auto r = c.Get(("/api/score/gethigherscore?appId=" + std::to_string(app) + "&topN=" + std::to_string(n) +
                        "&score=0").c_str(),
                       gameHeaders());
        EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
        return r && r->status == 200 ? Json::parse(r->body) : Json{};
    }

    // The names come in the order the game receives them, best first, so comparing the whole
    // vector checks both membership and rank.
    std::vector<std::string> topNames(int app = 1) {
        std::vector<std::string> names;
        // The list is kept in a local because the loop walks a reference into it.
        const Json list = top(app);
        for (const auto& e : list["highscore"]) names.push_back(e["username"]);
        return names;
    }

    Json gameAds() {
        auto c = server_->client();
        auto r = c.Get("/DataService.svc/json/GetAdsList?AppId=42", gameHeaders());
        EXPECT_TRUE(r && r->status == 200);
        // The answer is JSON holding a string that is itself JSON, so it is parsed twice: first
        // the envelope, then the text inside GetAdsListResult.
        return Json::parse(Json::parse(r->body)["GetAdsListResult"].get<std::string>());
    }

    // Members are destroyed in reverse order, so the server declared below stops before this
    // folder and the store files in it are removed.
    TempDir dir_;
    std::string ads_;
    std::string location_;
    std::unique_ptr<InProcessServer> server_;
    // Just the name=value part, ready to be sent as a Cookie header. It and the token stay as they
    // are when start() replaces the server or a session is signed out, so a case can try an old
    // session again.
    std::string cookie_;
    std::string csrf_;
};

TEST_P(ConsoleApi, WithoutASessionNothingOfItsDataIsServed) {
    submit("p1", "Ann", 10);
    // The last route does not exist and still has to answer 401, so a caller without a session
    // cannot tell real routes from invented ones. Three callers times fourteen routes makes 42
    // requests.
    const std::vector<std::pair<std::string, std::string>> routes = {
        {"GET", "/console/api/board?app=1"}, {"GET", "/console/api/players/p1"}, {"DELETE", "/console/api/players/p1"},
        {"POST", "/console/api/players/p1/reset"}, {"POST", "/console/api/players/p1/ban"},
        {"DELETE", "/console/api/players/p1/ban"}, {"GET", "/console/api/ads"}, {"PUT", "/console/api/ads"},
        {"PUT", "/console/api/ads/image"}, {"GET", "/console/api/audit"}, {"GET", "/console/api/health"},
        {"GET", "/console/api/session"}, {"DELETE", "/console/api/session"}, {"GET", "/console/api/nothing-here"}};
    // The made-up session has the right cookie name and the right length of 64 hex digits, so it
    // can fail only because the store does not know it. The third caller shows that the game's
    // credentials do not carry over.
    const std::vector<std::pair<std::string, httplib::Headers>> callers = {
        {"no cookie", {{"X-Forwarded-For", "198.51.100.1"}}},
        {"a made-up session", {{"Cookie", std::string("vantrel_console=") + std::string(64, 'a')}}},
        {"the game's password", gameHeaders()}};
    for (const auto& [who, headers] : callers) {
        for (const auto& [method, path] : routes) {
            SCOPED_TRACE(who + ": " + method + " " + path);
            auto r = call(method, path, "{}", headers);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 401) << r->body;
            EXPECT_EQ(r->body.find("Ann"), std::string::npos);
            EXPECT_NE(r->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
        }
    }
    // The loop sent the real DELETE and ban routes for p1 three times over. Ann still being listed
    // shows that the refusals came before any change.
    EXPECT_EQ(topNames(), std::vector<std::string>{"Ann"}) << "nothing was removed";

    // The pages themselves are open (the sign-in form is one), with the same policy, and only
    // the pages: not the tests beside them, not another folder.
    auto page = call("GET", "/console/", "", {{"Accept", "text/html"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("<script type=\"module\" src=\"app.js\">"), std::string::npos);
    EXPECT_EQ(page->get_header_value("Content-Security-Policy"), std::string(vantrel::server::Console::kPolicy));
    EXPECT_EQ(call("GET", "/console/app.js", "", {{"Accept", "*/*"}})->get_header_value("Content-Type"),
              "text/javascript; charset=utf-8");
    // Two of these spell the step to the parent folder with percent escapes, so the check on paths
    // has to hold for the decoded form as well. The ads file they point at does exist.
    for (const char* path : {"/console/tests/run.sh", "/console/tests/package.json", "/console/.gitignore",
                             "/console/%2e%2e/ads/ads.json", "/console/..%2fads%2fads.json", "/console/missing.js"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(call("GET", path, "", {{"Accept", "*/*"}})->status, 404);
    }
}

TEST_P(ConsoleApi, SignInSetsAStrictCookieAndATokenThatEveryChangeNeeds) {
    auto wrong = signIn("not it");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 401);
    EXPECT_FALSE(wrong->has_header("Set-Cookie"));
    EXPECT_EQ(signIn(testing::kTestPassword)->status, 401) << "the game's password opens no console";

    auto r = signIn();
    ASSERT_EQ(r->status, 200) << r->body;
    const std::string set = r->get_header_value("Set-Cookie");
    // The match covers the whole header, so an extra or missing attribute fails. Secure is absent
    // because this request did not claim to have come over TLS.
    EXPECT_TRUE(std::regex_match(set, std::regex("vantrel_console=[0-9a-f]{64}; Path=/console/; HttpOnly; SameSite=Strict")))
        << set;
    EXPECT_TRUE(std::regex_match(csrf_, std::regex("[0-9a-f]{64}")));
    EXPECT_EQ(ok("GET", "/console/api/session")["csrf"], csrf_) << "a reloaded page gets its token back";

    // Secure when the request came over TLS, as only a trusted proxy can say.
    const std::string secure = signIn(kOperatorPassword, {{"X-Forwarded-Proto", "https"}})->get_header_value("Set-Cookie");
    EXPECT_NE(secure.find("; Secure"), std::string::npos) << secure;

    submit("p1", "Ann", 10);
    const std::string token = csrf_;
    // No header at all, a wrong token of the right length, the real one short by its last digit,
    // and the real one with a digit too many. The last two would pass a check that compared only a
    // common prefix.
    for (const std::string& given : {std::string(), std::string(64, '0'), token.substr(0, 63), token + "0"}) {
        SCOPED_TRACE("token \"" + given + "\"");
        httplib::Headers h = withSession({}, false);
        if (!given.empty()) h.emplace("X-CSRF-Token", given);
        // The cookie is valid here, so the answer is 403 and not the 401 given without a session.
        // Signing out needs the token too; had that DELETE worked, the next round would see 401.
        EXPECT_EQ(call("DELETE", "/console/api/players/p1", "", h)->status, 403);
        EXPECT_EQ(call("POST", "/console/api/players/p1/rename", R"({"name":"X"})", h)->status, 403);
        EXPECT_EQ(call("PUT", "/console/api/ads", R"({"appId":42,"index":0,"Shown":false})", h)->status, 403);
        EXPECT_EQ(call("DELETE", "/console/api/session", "", h)->status, 403);
    }
    EXPECT_EQ(topNames(), std::vector<std::string>{"Ann"});
    EXPECT_EQ(gameAds()["Data"]["Ads"].size(), 1u);

    // Signed out, the same cookie opens nothing.
    ok("DELETE", "/console/api/session");
    // The fixture still holds the cookie after signing out, so this sends the very same one. The
    // 401 means the session ended on the server and not merely in the browser.
    EXPECT_EQ(call("GET", "/console/api/board")->status, 401);
}

TEST_P(ConsoleApi, SignInsAreLimitedPerClientAddress) {
    ConsoleOptions strict;
    // The refill is so slow that nothing comes back while the case runs, which leaves exactly the
    // burst of three attempts.
    strict.signInRate = 0.001;
    strict.signInBurst = 3;
    start({}, strict);
    const httplib::Headers from = {{"X-Forwarded-For", "203.0.113.9"}};
    // Wrong guesses use up the allowance: three are answered 401, and the fourth attempt gets 429
    // before its correct password counts for anything.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(signIn("guess" + std::to_string(i), from)->status, 401) << i;
    auto limited = signIn(kOperatorPassword, from);
    EXPECT_EQ(limited->status, 429) << "even the right password waits";
    EXPECT_FALSE(limited->has_header("Set-Cookie"));
    EXPECT_NE(limited->get_header_value("Retry-After"), "");
    EXPECT_NE(limited->body.find("too many sign-ins"), std::string::npos);
    // The connection comes from the same loopback address as before; only the forwarded one
    // differs. So the limit is counted on the address the trusted proxy reports.
    EXPECT_EQ(signIn(kOperatorPassword, {{"X-Forwarded-For", "203.0.113.10"}})->status, 200) << "another address";
}

TEST_P(ConsoleApi, SessionsEndAfterInactivityAndOutliveARestart) {
    ConsoleOptions brief;
    // The two waits below are chosen around this value: 1.1 s stays under the 2 s limit, 2.1 s
    // goes over it. Bring them along if it changes.
    brief.idleSeconds = 2;
    start({}, brief);
    ASSERT_EQ(signIn()->status, 200);
    start({}, brief);
    EXPECT_EQ(call("GET", "/console/api/board")->status, 200) << "kept by the store, not the process";
    // Used a second apart, the session stays; left alone for the idle time, it ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(call("GET", "/console/api/board")->status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(call("GET", "/console/api/board")->status, 401);
}

TEST_P(ConsoleApi, ModerationTakesEffectOnTheGamesTopListAndIsAudited) {
    ASSERT_EQ(signIn()->status, 200);
    submit("cheat", "Cheater", 30000);
    submit("ann", "Ann", 50);
    submit("bo", "Bo", 40);
    submit("ann", "Ann", 60, 2);

    // The steps build on each other and cannot be reordered: each expected list assumes that all
    // earlier steps took effect.
    struct Step {
        const char* what;
        const char* method;
        std::string path;
        std::string body;
        std::vector<std::string> topAfter;  // app 1's list the game gets
        const char* action;
    };
    // Starting from Cheater 30000, Ann 50, Bo 40 in app 1. The new name loses its control
    // character and is cut to 20 characters. The reset puts Cheater's best at 0, so he drops to
    // last but stays listed. The ban hides Bo, the removal takes Cheater out, and lifting the ban
    // brings Bo back with his stored 40.
    const std::vector<Step> steps = {
        {"rename", "POST", "/console/api/players/ann/rename?app=1", R"({"name":"Ann\u0007 the Great and Terrible"})",
         {"Cheater", "Ann the Great and Te", "Bo"}, "rename"},
        {"reset", "POST", "/console/api/players/cheat/reset", "", {"Ann the Great and Te", "Bo", "Cheater"}, "reset"},
        {"ban", "POST", "/console/api/players/bo/ban", "", {"Ann the Great and Te", "Cheater"}, "ban"},
        {"remove from one app", "DELETE", "/console/api/players/cheat?app=1", "", {"Ann the Great and Te"}, "remove"},
        {"lift the ban", "DELETE", "/console/api/players/bo/ban", "", {"Ann the Great and Te", "Bo"}, "unban"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const Json r = ok(s.method, s.path, s.body);
        EXPECT_EQ(r["changed"], true) << r.dump();
        EXPECT_EQ(topNames(), s.topAfter);
        // Asking for a single entry gives the newest, which must be the step just made.
        const Json last = ok("GET", "/console/api/audit?limit=1")["entries"][0];
        EXPECT_EQ(last["action"], s.action);
        // No X-Forwarded-For was sent, so the address recorded is that of the connection itself.
        EXPECT_EQ(last["who"], "operator 127.0.0.1");
        EXPECT_NE(last["before"], last["after"]);
    }
    // The rename and the removal named app 1 in the query, so Ann keeps her old name in app 2.
    EXPECT_EQ(topNames(2), std::vector<std::string>{"Ann"}) << "app 2 was never touched";
    EXPECT_EQ(top()["total"], 2);

    // The audit rows say what was there and what is now.
    const Json entries = ok("GET", "/console/api/audit")["entries"];
    // With five steps and the newest first, index 0 is the lifted ban, 1 the removal, 2 the ban, 3
    // the reset and 4 the rename.
    ASSERT_EQ(entries.size(), steps.size());
    EXPECT_EQ(entries[3]["before"]["rows"][0]["best"], 30000);  // the reset, newest first
    EXPECT_EQ(entries[3]["after"]["rows"][0]["best"], 0);
    EXPECT_EQ(entries[2]["after"]["banned"], true);
    EXPECT_EQ(ok("GET", "/console/api/audit?offset=4&limit=1")["entries"][0]["action"], "rename");

    // Nothing to change: no audit row. Unknown players are 404; a bad uid is 400.
    EXPECT_EQ(ok("DELETE", "/console/api/players/bo/ban")["changed"], false);
    EXPECT_EQ(call("DELETE", "/console/api/players/nobody")->status, 404);
    EXPECT_EQ(call("POST", "/console/api/players/nobody/reset")->status, 404);
    EXPECT_EQ(call("GET", "/console/api/players/" + std::string(129, 'x'))->status, 400);
    EXPECT_EQ(call("POST", "/console/api/players/ann/rename", R"({"name":7})")->status, 400);
    EXPECT_EQ(call("PUT", "/console/api/players/ann")->status, 405);
    // Still five: neither the change that changed nothing nor any of the refused requests left a
    // row.
    EXPECT_EQ(ok("GET", "/console/api/audit")["entries"].size(), steps.size());
}

TEST_P(ConsoleApi, ABannedUidIsAnsweredAsAnyButNeverRankedAlsoAfterARestart) {
    ASSERT_EQ(signIn()->status, 200);
    submit("ann", "Ann", 50);
    // A ban does not need a known player, unlike a reset, which answers 404 for a uid the store
    // has never seen.
    ok("POST", "/console/api/players/bot/ban");  // before it ever played
    auto c = server_->client();
    const std::string body = Json{{"uid", "bot"}, {"username", "Bot"}, {"score", 900}, {"url", ""}}.dump();
    auto r = c.Post("/api/score/updatescore?appId=1", gameHeaders(), body, "");
    ASSERT_EQ(r->status, 200);
    const Json reply = Json::parse(r->body);
    // Compared as text: ordered_json keeps the fields as they arrived, so this fixes their order
    // as well as their values.
    EXPECT_EQ(reply.dump(), R"({"status":"OK","username":"Bot","best":900,"rank":1,"total":1})");
    EXPECT_EQ(topNames(), std::vector<std::string>{"Ann"});
    EXPECT_EQ(top()["total"], 1);

    start();
    ASSERT_EQ(signIn()->status, 200);
    EXPECT_EQ(topNames(), std::vector<std::string>{"Ann"}) << "a restart keeps the ban";
    const Json player = ok("GET", "/console/api/players/bot");
    EXPECT_EQ(player["banned"], true);
    EXPECT_EQ(player["rows"][0]["best"], 900) << "stored all the same";
    EXPECT_TRUE(player["rows"][0]["rank"].is_null());
    ok("DELETE", "/console/api/players/bot/ban");
    // The score sent during the ban was kept, so lifting it ranks the 900 above Ann's 50 without a
    // new submission.
    EXPECT_EQ(topNames(), (std::vector<std::string>{"Bot", "Ann"}));
}

// The board keeps only the leading hundred in order; taking one of them off brings the next
// player in from the store.
TEST_P(ConsoleApi, RemovingALeaderBringsTheHundredAndFirstIntoTheTopHundred) {
    ASSERT_EQ(signIn()->status, 200);
    // Scores run from 1000 for P0 to 1101 for P101. The first hundred therefore end with P2 at
    // 1002, and P1 and P0 are left outside.
    for (int i = 0; i < 102; ++i) submit("u" + std::to_string(i), "P" + std::to_string(i), 1000 + i);
    EXPECT_EQ(top()["highscore"].size(), 100u);
    EXPECT_EQ(top()["highscore"][99]["username"], "P2");
    // Taking away P101 and P100 leaves exactly a hundred players, P99 down to P0, so both players
    // from outside the list have to move in.
    ok("DELETE", "/console/api/players/u101");
    ok("POST", "/console/api/players/u100/ban");
    // The leaders are there at once; the hundredth place is read from the store a moment later.
    EXPECT_EQ(top(1, 5)["highscore"][0]["username"], "P99");
    Json after;
    // Polls for up to about two seconds, 399 pauses of 5 ms, and stops as soon as the list is
    // full. `after` starts as null, whose "highscore" has size 0, so at least one request is made.
    for (int i = 0; i < 400 && after["highscore"].size() != 100; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        after = top();
    }
    ASSERT_EQ(after["highscore"].size(), 100u);
    EXPECT_EQ(after["highscore"][0]["username"], "P99");
    EXPECT_EQ(after["highscore"][98]["username"], "P1");
    EXPECT_EQ(after["highscore"][99]["username"], "P0");
    EXPECT_EQ(after["total"], 100);
}

TEST_P(ConsoleApi, TheBoardPagesAndSearchesByNameOrUid) {
    ASSERT_EQ(signIn()->status, 200);
    // Scores rise with the number, 0 to 60, so uid-6 leads and uid-0 is seventh. Each name holds
    // both an underscore and a percent sign, characters that SQL's LIKE treats as wildcards.
    for (int i = 0; i < 7; ++i) submit("uid-" + std::to_string(i), "Name_" + std::to_string(i) + "%", 10 * i);
    const Json first = ok("GET", "/console/api/board?app=1&offset=0&limit=3");
    EXPECT_EQ(first["total"], 7);
    EXPECT_EQ(first["more"], true);
    ASSERT_EQ(first["players"].size(), 3u);
    EXPECT_EQ(first["players"][0]["uid"], "uid-6");
    EXPECT_EQ(first["players"][0]["rank"], 1);
    EXPECT_GT(first["players"][0]["firstAt"], 1700000000);
    const Json last = ok("GET", "/console/api/board?app=1&offset=6&limit=3");
    EXPECT_EQ(last["more"], false);
    ASSERT_EQ(last["players"].size(), 1u);
    // Ranks count over the whole board and not within the page: offset 6 skips six players, and
    // the one left is seventh.
    EXPECT_EQ(last["players"][0]["rank"], 7);

    struct Search {
        std::string q;
        std::vector<std::string> uids;
    };
    // A name matches on any part and without regard to case, so name_3 finds Name_3%. A uid
    // matches only as a whole: uid-5 is found, while uid- finds nobody. Results keep the board's
    // order.
    for (const Search& s : std::vector<Search>{{"name_3", {"uid-3"}},
                                               {"uid-5", {"uid-5"}},
                                               {"%", {"uid-6", "uid-5", "uid-4", "uid-3", "uid-2", "uid-1", "uid-0"}},
                                               {"_", {"uid-6", "uid-5", "uid-4", "uid-3", "uid-2", "uid-1", "uid-0"}},
                                               {"3%", {"uid-3"}},
                                               {"e_3", {"uid-3"}},
                                               {"ex3", {}},
                                               {"uid-", {}}}) {
        SCOPED_TRACE(s.q);
        // The query has to be escaped, since a bare percent sign in a URL starts an escape
        // sequence.
        const Json page = ok("GET", "/console/api/board?app=1&q=" + protocol::percentEncode(s.q));
        std::vector<std::string> uids;
        for (const auto& p : page["players"]) uids.push_back(p["uid"]);
        EXPECT_EQ(uids, s.uids);
    }
    // Out-of-range limits are refused, not clamped, and a parameter given twice is an error, so
    // neither value is silently picked.
    for (const char* bad : {"limit=0", "limit=201", "offset=-1", "app=x", "limit=1&limit=2"}) {
        EXPECT_EQ(call("GET", std::string("/console/api/board?") + bad)->status, 400) << bad;
    }
    const Json player = ok("GET", "/console/api/players/uid-4");
    EXPECT_EQ(player["rows"][0]["username"], "Name_4%");
    EXPECT_EQ(player["rows"][0]["rank"], 3);
    EXPECT_GE(player["rows"][0]["lastAt"], player["rows"][0]["firstAt"]);
}

TEST_P(ConsoleApi, AdEditsReachTheGamesNextListAndKeepTheFileFormat) {
    ASSERT_EQ(signIn()->status, 200);
    const Json view = ok("GET", "/console/api/ads");
    EXPECT_EQ(view["editable"], true);
    ASSERT_EQ(view["apps"][0]["appId"], 42);
    EXPECT_EQ(view["apps"][0]["list"]["Data"]["Ads"][0]["LinkUrl"], "https://example.com/x") << "as the game reads it";

    // An edit names only the fields it changes; the others keep their values.
    ok("PUT", "/console/api/ads", R"({"appId":42,"index":0,"LinkUrl":"https://example.org/new"})");
    EXPECT_EQ(gameAds()["Data"]["Ads"][0]["LinkUrl"], "https://example.org/new");
    ok("PUT", "/console/api/ads", R"({"appId":42,"index":0,"Shown":false})");
    // Hiding drops the ad from the game's list, but the list itself, with its provider, is still
    // served.
    EXPECT_EQ(gameAds()["Data"]["Ads"].size(), 0u);
    EXPECT_EQ(gameAds()["Data"]["ProviderId"], 1);
    // The index counts hidden ads too: the game's list is empty at this point, yet index 0 still
    // finds the ad and shows it again.
    ok("PUT", "/console/api/ads", R"({"appId":42,"index":0,"Shown":true})");
    ASSERT_EQ(gameAds()["Data"]["Ads"].size(), 1u);

    // The file is the source, in its own format; a server started on it serves the change.
    const Json file = Json::parse(readFile(ads_));
    EXPECT_EQ(file["42"]["Ads"][0]["LinkUrl"], "https://example.org/new");
    // A shown ad carries no Shown key, so hiding an ad and showing it again leaves no trace of it
    // in the file.
    EXPECT_FALSE(file["42"]["Ads"][0].contains("Shown"));
    EXPECT_EQ(file["43"]["ProviderId"], 2) << "the rest is kept";

    // The first literal needs its own delimiter because the link contains a closing bracket
    // followed by a quote, which would end a plain raw string early.
    for (const char* bad : {R"j({"appId":42,"index":0,"LinkUrl":"javascript:alert(1)"})j",
                            R"({"appId":42,"index":0,"LinkUrl":"https://x.org/a b"})",
                            R"({"appId":42,"index":0,"LinkUrl":"file:///etc/passwd"})",
                            R"({"appId":42,"index":0,"LinkUrl":7})", R"({"appId":42,"index":0})",
                            R"({"appId":"42","index":0,"Shown":true})", "[]", "not json"}) {
        EXPECT_EQ(call("PUT", "/console/api/ads", bad)->status, 400) << bad;
    }
    // Well-formed edits for an ad or an app that is not in the file get 404 and not 400.
    EXPECT_EQ(call("PUT", "/console/api/ads", R"({"appId":42,"index":3,"Shown":true})")->status, 404);
    EXPECT_EQ(call("PUT", "/console/api/ads", R"({"appId":7,"index":0,"Shown":true})")->status, 404);
    EXPECT_EQ(gameAds()["Data"]["Ads"][0]["LinkUrl"], "https://example.org/new");

    const Json audit = ok("GET", "/console/api/audit")["entries"];
    // One row each for the link, the hiding and the showing; the refused edits added none. The
    // link was changed first, so it is last, at index 2.
    ASSERT_EQ(audit.size(), 3u);
    EXPECT_EQ(audit[2]["subject"], "ads 42/0");
    EXPECT_EQ(audit[2]["before"]["LinkUrl"], "https://example.com/x");
    EXPECT_EQ(audit[2]["after"]["LinkUrl"], "https://example.org/new");
}

TEST_P(ConsoleApi, AnUploadedPictureIsCheckedAndStoredUnderANewName) {
    ASSERT_EQ(signIn()->status, 200);
    const std::string png = readFile(dir_.file("house.png"));
    std::string wide = png;  // the header claims 9000 pixels across
    // In a PNG the width is a big-endian 32-bit number at byte 16, after the 8-byte signature and
    // the header chunk's length and type; 0x2328 is 9000. The chunk's checksum is not updated, yet
    // the answer must name the size, so size is judged before the data is decoded.
    wide[16] = 0, wide[17] = 0, wide[18] = 0x23, wide[19] = 0x28;
    std::string tall = png;  // 8192 x 8192: each side allowed, too many pixels in all
    // Width and height together, 0x2000 each. The length is passed explicitly because the bytes
    // start with a zero, which would otherwise end the string at once. The product is 67,108,864
    // pixels.
    tall.replace(16, 8, std::string("\0\0\x20\0\0\0\x20\0", 8));
    std::string truncated = png.substr(0, png.size() / 2);
    std::string corrupt = png;
    // Flips some bits in the middle and leaves the header and the length alone, so only a real
    // decode can notice the damage.
    corrupt[png.size() / 2] ^= 0x55;
    const std::string good = jpeg(64, 32);
    const struct {
        const char* what;
        std::string bytes;
        const char* fault;
    } bad[] = {
        {"nothing", "", "no picture"},
        {"text", "hello, world", "neither a PNG nor a JPEG"},
        {"a GIF", "GIF89a\x01\0\x01\0\0\0\0;", "neither a PNG nor a JPEG"},
        {"too wide", wide, "more than 8192 pixels on a side"},
        {"too many pixels", tall, "more pixels than the game decodes"},
        {"a PNG cut short", truncated, "PNG"},
        {"a PNG with damaged data", corrupt, "does not decode"},
        {"a JPEG cut short", good.substr(0, good.size() - 40), "JPEG"},
        {"a JPEG without a frame", "\xFF\xD8\xFF\xD9", "no frame header"},
        {"over 4 MiB", png + std::string(4 * 1024 * 1024 + 1 - png.size(), '\0'), "larger than 4096 KiB"},
    };
    // Counts the entries directly in the temporary folder, where uploads would land beside the ads
    // file. A temporary file left behind by a refused upload would show up as well.
    const auto files = [&] { return std::distance(std::filesystem::directory_iterator(dir_.path()), {}); };
    const auto filesBefore = files();
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        // The declared type is image/png for every one of these, so the server has to judge by the
        // bytes. The session is passed explicitly only to reach the type parameter that follows
        // it.
        auto r = call("PUT", "/console/api/ads/image?appId=42&index=0", b.bytes, withSession(), "image/png");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << r->body;
        EXPECT_NE(r->body.find(b.fault), std::string::npos) << r->body;
    }
    EXPECT_EQ(files(), filesBefore) << "nothing refused is kept";
    // Kept before the uploads replace it, to check at the end that the old address still works.
    const auto before = gameAds()["Data"]["Ads"][0]["Content"].get<std::string>();

    for (const std::string& picture : {good, png}) {
        // ok() sends this as application/json, and both pictures are still accepted, with the
        // extension chosen among jpg and png.
        const Json r = ok("PUT", "/console/api/ads/image?appId=42&index=0", picture);
        const std::string content = r["ad"]["Content"];
        EXPECT_TRUE(std::regex_match(content, std::regex("/ads/ad-[0-9a-f]{24}\\.(jpg|png)"))) << content;
        // The JPEG's width is known from the call that made it. The PNG is the shipped picture, so
        // its width is read with the engine's own header reader and a new picture needs no change
        // here.
        EXPECT_EQ(r["width"], picture == good ? 64 : engine::codec::readImageSize(
                                                          reinterpret_cast<const std::uint8_t*>(png.data()), png.size())
                                                          ->width);
        const std::string served = gameAds()["Data"]["Ads"][0]["Content"];
        // The console shows the path as stored, while the game may get it with a host in front, so
        // only the end is compared.
        EXPECT_TRUE(served.ends_with(content)) << served;
        auto c = server_->client();
        auto image = c.Get(content.c_str());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->status, 200);
        EXPECT_EQ(image->body, picture);
    }
    // The first picture is still there for a client that cached its address.
    auto c = server_->client();
    EXPECT_EQ(c.Get(before.substr(before.find("/ads/")).c_str())->status, 200);
    EXPECT_EQ(call("PUT", "/console/api/ads/image?appId=42&index=5", png, withSession(), "image/png")->status, 404);
}

// Only the picture upload takes a picture's size; every other route, the game's first, keeps
// the small limit while a console is on. Refused at once, before any of the body is sent.
TEST_P(ConsoleApi, OnlyThePictureUploadTakesALargeBody) {
    ASSERT_EQ(signIn()->status, 200);
    const std::string session = "Cookie: " + cookie_ + "\r\nX-CSRF-Token: " + csrf_ + "\r\n";
    const std::string game = std::string(protocol::kPasswordHeader) + ": " + testing::kTestPassword + "\r\n";
    // A chunked request announces no total, so the limit can only act on what arrives. This one
    // really sends its body: one chunk of 0x1400, which is 5120 bytes, then the closing empty
    // chunk.
    const std::string chunked = "Transfer-Encoding: chunked\r\n\r\n1400\r\n" + std::string(5120, 'a') + "\r\n0\r\n\r\n";
    // One byte over the largest upload, claimed in the header only.
    const std::string over = "Content-Length: " + std::to_string(Console::kMaxBody + 1) + "\r\n\r\n";
    const struct {
        const char* what;
        std::string request;
    } cases[] = {
        {"a submission", "POST /api/score/updatescore?appId=1 HTTP/1.1\r\nHost: x\r\n" + game + "Content-Length: 5000\r\n\r\n"},
        {"an ad's link", "PUT /console/api/ads HTTP/1.1\r\nHost: x\r\n" + session + "Content-Length: 5000\r\n\r\n"},
        {"an ad's link in chunks", "PUT /console/api/ads HTTP/1.1\r\nHost: x\r\n" + session + chunked},
        {"a name", "POST /console/api/players/a/rename HTTP/1.1\r\nHost: x\r\n" + session + "Content-Length: 5000\r\n\r\n"},
        {"a picture", "PUT /console/api/ads/image?appId=42&index=0 HTTP/1.1\r\nHost: x\r\n" + session + over},
    };
    // RawClient is used because an ordinary HTTP client would send the body its Content-Length
    // promises. Here the header stands alone, so a server that waited for the body would never
    // give the 413.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::RawClient client(server_->port());
        ASSERT_TRUE(client.send(c.request));
        const auto r = client.reply();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 413) << r->body;
    }
}

TEST_P(ConsoleApi, MetricsAreInThePrometheusTextFormat) {
    submit("a", "A", 1);
    submit("b", "B", 2, 7);
    server_->metrics().sample();
    auto c = server_->client();
    auto r = c.Get("/metrics");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    std::istringstream lines(r->body);
    std::map<std::string, std::string> types;
    std::set<std::string> helped;
    std::map<std::string, double> values;
    // A name, at most one label, and a number. A metric with two labels, a timestamp or a blank
    // line does not match and fails the case, so widen this when adding one.
    const std::regex sample(R"(([a-z_][a-z0-9_]*)(\{[a-z]+="[^"]*"\})? (-?[0-9.e+-]+|\+Inf))");
    const std::regex type(R"(# TYPE ([a-z_][a-z0-9_]*) (counter|gauge|histogram))");
    const std::regex help(R"(# HELP ([a-z_][a-z0-9_]*) .+)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, type)) {
            types[m[1]] = m[2];
        } else if (std::regex_match(line, m, help)) {
            helped.insert(m[1]);
        } else {
            ASSERT_TRUE(std::regex_match(line, m, sample)) << "not a sample line: " << line;
            const std::string name = m[1];
            // The series of a histogram carry a suffix that its TYPE line lacks:
            // vantrel_request_duration_seconds_bucket belongs to vantrel_request_duration_seconds.
            // If the shortened name is not a known family, the suffix was part of the name and the
            // full one is used.
            std::string family = std::regex_replace(name, std::regex("_(bucket|sum|count)$"), std::string());
            if (!types.count(family)) family = name;
            // `types` is filled as the lines are read, so this checks the order too: a TYPE line
            // further down does not count.
            EXPECT_TRUE(types.count(family)) << name << " comes before its TYPE line";
            // The label is part of the key, so the boards and the buckets each keep their own
            // value.
            values[name + m[2].str()] = std::stod(m[3]);
        }
    }
    for (const auto& [name, kind] : types) {
        EXPECT_TRUE(helped.count(name)) << name;
        if (kind == "counter") {
            EXPECT_TRUE(name.ends_with("_total")) << name;
        }
    }
    EXPECT_EQ(values["vantrel_board_players{app=\"1\"}"], 1);
    EXPECT_EQ(values["vantrel_board_players{app=\"7\"}"], 1);
    EXPECT_EQ(values["vantrel_committed_submissions_total"], 2);
    EXPECT_EQ(values["vantrel_store_healthy"], 1);
    // Buckets are cumulative, so the one without an upper bound has to hold every request counted.
    EXPECT_EQ(values["vantrel_request_duration_seconds_bucket{le=\"+Inf\"}"], values["vantrel_request_duration_seconds_count"]);
    EXPECT_GE(values["vantrel_request_duration_seconds_count"], 2);
    // The map sorts the buckets by their text and not by their bound, so neighbours cannot be
    // compared. The largest finite bucket is taken instead and must not exceed the count.
    double previous = 0;
    for (const auto& [key, v] : values) {
        if (!key.starts_with("vantrel_request_duration_seconds_bucket") || key.find("+Inf") != std::string::npos) continue;
        EXPECT_GE(v, 0);
        previous = std::max(previous, v);
    }
    EXPECT_LE(previous, values["vantrel_request_duration_seconds_count"]);

    // The console draws the same figures.
    ASSERT_EQ(signIn()->status, 200);
    server_->metrics().sample();
    const Json health = ok("GET", "/console/api/health");
    EXPECT_EQ(health["store"], "OK");
    // One for each of the two sample() calls made in this case.
    EXPECT_EQ(health["samples"]["at"].size(), 2u);
    // Player b is the only one submitted to app 7, and back() is the latest sample.
    EXPECT_EQ(health["samples"]["boards"]["7"].back(), 1);
    EXPECT_GE(health["samples"]["requests"][0], 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, ConsoleApi, ::testing::ValuesIn(testing::storeBackends()), testing::backendName);

// With the console off, its pages, its data and its sign-in all answer 404. That differs from a
// running console, which answers 401 to a caller without a session.
TEST(ConsoleOff, WithoutAnOperatorPasswordTheConsoleIsNotThere) {
    TempDir dir;
    InProcessServer server(dir.file("scores.db"), "");
    auto c = server.client();
    for (const char* path : {"/console/", "/console/api/board", "/console/app.js"}) {
        auto r = c.Get(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404) << path;
    }
    EXPECT_EQ(c.Post("/console/api/session", Json{{"password", kOperatorPassword}}.dump(), "application/json")->status, 404);
}

// The game decodes what its engine allows; the server checks uploads against the same numbers.
TEST(ConsoleImageLimits, AreTheGamesOwn) {
    EXPECT_EQ(protocol::kMaxImageSide, engine::codec::kMaxImageSide);
    EXPECT_EQ(protocol::kMaxImagePixels, engine::codec::kMaxImagePixels);
}

}  // namespace
}  // namespace vantrel::server
