// The real executable given broken files and odd input: each case gives one clear line, and
// the player's data survives it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/LocalServers.h"
#include "tests/support/OfflineServers.h"
#include "tests/support/RunExe.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/UnprivilegedGame.h"

namespace fs = std::filesystem;
using testsupport::ExeResult;
using testsupport::runExe;

namespace {

class BadInput : public ::testing::Test {
protected:
    BadInput() { fs::create_directories(data()); }
    fs::path data() const { return dir_ / "data"; }
    fs::path prefs() const { return data() / "prefs.json"; }
    void write(const fs::path& p, const std::string& text) const { std::ofstream(p, std::ios::binary) << text; }
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static long lines(const std::string& out) { return std::count(out.begin(), out.end(), '\n'); }
    static bool has(const std::string& out, const std::string& part) { return out.find(part) != std::string::npos; }

    std::string playArgs(const std::string& extra = "") const {
        return "--headless --no-render --frames 20 --data-dir " + data().string() + " " + extra;
    }
    ExeResult play(const std::string& extra = "") const { return runExe(playArgs(extra)); }
    // An assets folder whose `copied` subfolders are copies to break; the rest link to the real ones.
    fs::path assetsWith(std::initializer_list<const char*> copied) const {
        const fs::path src = VANTREL_ASSET_DIR, dst = dir_ / "assets";
        fs::create_directories(dst);
        for (const auto& e : fs::directory_iterator(src)) {
            const auto name = e.path().filename().string();
            if (std::find_if(copied.begin(), copied.end(), [&](const char* c) { return name == c; }) != copied.end())
                fs::copy(e.path(), dst / name, fs::copy_options::recursive);
            else
                fs::create_symlink(e.path(), dst / name);
        }
        return dst;
    }
    testsupport::ScratchDir scratch_{"bad-input"};
    const fs::path& dir_ = scratch_.path;
};

}  // namespace

TEST_F(BadInput, ABrokenPreferencesFileIsKeptAndTheGameStarts) {
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    const std::string cases[] = {deep, "{\"BestScore\": {\"nested\": 1}}", "{\"BestScore\": 3"};
    int n = 0;
    for (const auto& bad : cases) {
        write(prefs(), bad);
        const auto r = play();
        EXPECT_EQ(r.code, 0) << r.out.substr(0, 300);
        const std::string copy = n == 0 ? "prefs.json.corrupt" : "prefs.json.corrupt." + std::to_string(n + 1);
        EXPECT_TRUE(has(r.out, "moved aside as " + copy + " and defaults are used")) << r.out;
        EXPECT_EQ(slurp(data() / copy), bad) << "every copy is kept, none written over";
        ++n;
    }
}

TEST_F(BadInput, ABestScoreInAnotherFormIsCopiedBeforeTheDeathWritesOverIt) {
    for (const std::string form : {"\"500\"", "500.0", "1099511627776"}) {
        const std::string original = "{\"BestScore\": " + form + ", \"PlayerName\": \"Ana\"}";
        write(prefs(), original);
        write(dir_ / "script.txt", "3 click taptoplay\n");
        const auto r = runExe("--headless --no-render --frames 1500 --seed 3 --data-dir " + data().string() +
                              " --script " + (dir_ / "script.txt").string());
        ASSERT_EQ(r.code, 0) << r.out;
        ASSERT_TRUE(has(r.out, "Death")) << r.out;
        EXPECT_TRUE(has(r.out, "holds BestScore in a form the game does not read; kept a copy as prefs.json.corrupt"))
            << r.out;
        // The copy holds the value as the player's file had it (other keys may have been written
        // around it before the game first asked for it).
        const auto kept = nlohmann::json::parse(slurp(data() / "prefs.json.corrupt"));
        EXPECT_EQ(kept["BestScore"], nlohmann::json::parse(form));
        EXPECT_EQ(kept["PlayerName"], "Ana");
        const auto now = nlohmann::json::parse(slurp(prefs()));
        EXPECT_TRUE(now["BestScore"].is_number_integer()) << now;
        EXPECT_EQ(now["PlayerName"], "Ana");
        fs::remove(data() / "prefs.json.corrupt");
    }
}

TEST_F(BadInput, APreferencesFileThatCannotBeReadIsLeftAlone) {
    // A folder in the file's place: unreadable for root as well.
    fs::create_directory(prefs());
    auto r = play();
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "cannot be read (it is a folder); it is left as it is")) << r.out;
    EXPECT_TRUE(fs::is_directory(prefs()));
    EXPECT_FALSE(fs::exists(data() / "prefs.json.corrupt"));

    // A file without read permission, read by a user who may not.
    const testsupport::UnprivilegedGame game;
    if (!game.unavailable().empty()) GTEST_SKIP() << game.unavailable();
    fs::remove(prefs());
    write(prefs(), "{\"BestScore\": 40}");
    fs::permissions(prefs(), fs::perms::owner_write);
    fs::permissions(dir_, fs::perms::all);
    fs::permissions(data(), fs::perms::all);
    r = game.run(playArgs());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "cannot be read (Permission denied)")) << r.out;
    EXPECT_EQ(slurp(prefs()), "{\"BestScore\": 40}");
    EXPECT_FALSE(fs::exists(data() / "prefs.json.corrupt"));
}

TEST_F(BadInput, ACorruptFileThatCannotBeMovedIsSaidSoAndNotWrittenOver) {
    const testsupport::UnprivilegedGame game;
    if (!game.unavailable().empty()) GTEST_SKIP() << game.unavailable();
    write(prefs(), "{\"BestScore\": 3");
    fs::permissions(dir_, fs::perms::all);
    // The folder may be read but not changed by the user who runs the game.
    fs::permissions(data(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    if (::geteuid() != 0) fs::permissions(data(), fs::perms::owner_write, fs::perm_options::remove);
    const auto r = game.run(playArgs());
    fs::permissions(data(), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "could not be read and could not be moved aside (Permission denied)")) << r.out;
    EXPECT_FALSE(has(r.out, "moved aside as")) << r.out;
    EXPECT_EQ(slurp(prefs()), "{\"BestScore\": 3");
}

// Whatever the game may not read among its assets, given with --assets or found beside the
// executable, stops the start with one line that names it: never an abort deep in the build.
TEST_F(BadInput, AnAssetTheGameMayNotReadStopsTheStartWithOneLine) {
    const testsupport::UnprivilegedGame game;
    if (!game.unavailable().empty()) GTEST_SKIP() << game.unavailable();
    using fs::perms;
    const perms enterOnly = perms::owner_all | perms::group_exec | perms::others_exec;
    const perms listOnly = perms::owner_read | perms::group_read | perms::others_read;
    struct Case {
        const char* locked;  // under the assets; "" for their folder
        perms mode;
        bool given;          // with --assets, else found beside the executable
        const char* named;   // what the line names, under the assets; nullptr when the game starts
    } cases[] = {
        {"", perms::none, true, ""},
        {"", perms::none, false, ""},
        {"scene/game.json", perms::none, false, "scene/game.json"},
        {"sprites/tile.png", perms::none, true, "sprites/tile.png"},
        {"sounds/jump.wav", perms::none, false, "sounds/jump.wav"},
        {"settings.json", perms::none, false, "settings.json"},
        {"sprites", perms::none, false, "sprites"},
        {"chunks", listOnly, true, "chunks/"},  // listed, but none of its files reached
        {"", enterOnly, false, nullptr},         // files read by name need no listing
    };
    fs::permissions(dir_, fs::perms::all);
    fs::permissions(data(), fs::perms::all);
    // Beside the executable the game names its folder as the system resolves it.
    const fs::path besideRoot = fs::canonical(game.exe()).parent_path() / "assets";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locked) + (c.given ? " given" : " beside"));
        const fs::path locked = *c.locked ? game.assets() / c.locked : game.assets();
        const auto was = fs::status(locked).permissions();
        fs::permissions(locked, c.mode);
        if (c.mode == perms::none && game.mayRead(locked)) {
            fs::permissions(locked, was);
            GTEST_SKIP() << "this user reads files without read permission";
        }
        const auto r = game.run(playArgs(c.given ? "--assets " + game.assets().string() : ""));
        fs::permissions(locked, was);
        if (!c.named) {
            EXPECT_EQ(r.code, 0) << r.out;
            EXPECT_FALSE(has(r.out, "cannot read the game's assets")) << r.out;
            continue;
        }
        const fs::path root = c.given ? game.assets() : besideRoot;
        const std::string named = *c.named ? (root / c.named).string() : root.string();
        EXPECT_EQ(r.code, 2) << r.out;
        EXPECT_EQ(lines(r.out), 1) << r.out;
        // A folder's name ending in "/" stands for any of its files.
        const std::string end = named.back() == '/' ? "" : " (Permission denied)\n";
        EXPECT_TRUE(has(r.out, "vantrel: error: cannot read the game's assets: " + named + end)) << r.out;
        EXPECT_TRUE(has(r.out, " (Permission denied)\n")) << r.out;
    }
}

TEST_F(BadInput, AFolderGivenAsTheScriptIsRefused) {
    const auto r = play("--script " + dir_.string());
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_EQ(lines(r.out), 1) << r.out;
    EXPECT_TRUE(has(r.out, "is a folder, not a script file")) << r.out;
}

TEST_F(BadInput, AChunkLayoutThatBreaksItsKindStopsTheStart) {
    struct Case {
        const char* file;
        std::string text;
        const char* rule;
    } cases[] = {
        {"double.txt", "kind: Road_Double\n ..o.........o.......\n>[===[===[===[=======\n", "exactly five tiles; this one has 4"},
        {"ladder.txt", "kind: Road_Ladder\n ....................\n>[===[===[===[===[===\n", "needs two 'o'; this one has 0"},
        {"pit.txt", "kind: Road_Pit\n ..o.........o.......\n>[===[===[==.........\n ...........xxxxxxxxx\n",
         "gaps are at most 2.5 units"},
    };
    const fs::path assets = assetsWith({"chunks"});
    for (const auto& c : cases) {
        const std::string keep = slurp(assets / "chunks" / c.file);
        write(assets / "chunks" / c.file, c.text);
        const auto r = play("--assets " + assets.string());
        EXPECT_EQ(r.code, 2) << c.file << ": " << r.out;
        EXPECT_EQ(lines(r.out), 1) << r.out;
        EXPECT_TRUE(has(r.out, (assets / "chunks" / c.file).string() + ": ")) << r.out;
        EXPECT_TRUE(has(r.out, c.rule)) << r.out;
        write(assets / "chunks" / c.file, keep);
    }
}

TEST_F(BadInput, AnImageClaimingAHugeSizeIsRefusedWithOneLine) {
    const fs::path assets = assetsWith({"sprites"});
    // The real art with its header's width and height set to 100000.
    std::string png = slurp(assets / "sprites" / "tile.png");
    for (int at : {16, 20}) {
        png[at] = 0;
        png[at + 1] = 0x01;
        png[at + 2] = static_cast<char>(0x86);
        png[at + 3] = static_cast<char>(0xa0);
    }
    write(assets / "sprites" / "tile.png", png);
    const auto r = play("--assets " + assets.string());
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r.out, "tile.png': the image claims 100000 x 100000 pixels, over the limit")) << r.out;
}

TEST_F(BadInput, ControlCharactersInALoggedValueStayInsideTheirLine) {
    const fs::path log = dir_ / "run.log";
    write(dir_ / "script.txt", "5 click no\rStartGame\x1b[2J\n");
    const auto r = play("--log " + log.string() + " --script " + (dir_ / "script.txt").string());
    EXPECT_EQ(r.code, 0) << r.out;
    const std::string text = slurp(log);
    EXPECT_TRUE(has(text, "no active UI object named no\\rStartGame\\x1b[2J\n")) << text;
    EXPECT_FALSE(has(text, "\r")) << text;
    EXPECT_FALSE(has(text, "\x1b")) << text;
}

TEST_F(BadInput, SceneValuesOutOfRangeStopTheStart) {
    struct Case {
        const char* pointer;
        nlohmann::json value;
        const char* fault;
    } cases[] = {
        {"/background/panels", 2000000000, "background.panels is 2000000000; it must be a whole number from 1 to 64"},
        {"/player/trail/rate", -5, "player.trail.rate is -5; it must be a number from 0 to 1000"},
        {"/road/firstRoad", "../scene/game", "road.firstRoad is \"../scene/game\"; it must be the name of a chunk layout"},
        // The store lays its avatars out in this many columns.
        {"/ui/store/columns", 0, "ui.store.columns is 0; it must be a whole number from 1 to 20"},
    };
    const fs::path assets = assetsWith({"scene"});
    const fs::path file = assets / "scene" / "game.json";
    const std::string keep = slurp(file);
    for (const auto& c : cases) {
        auto cfg = nlohmann::json::parse(keep);
        cfg[nlohmann::json::json_pointer(c.pointer)] = c.value;
        write(file, cfg.dump(2));
        const auto r = play("--assets " + assets.string());
        EXPECT_EQ(r.code, 2) << c.pointer << ": " << r.out;
        EXPECT_EQ(lines(r.out), 1) << r.out;
        EXPECT_TRUE(has(r.out, "scene values " + file.string() + ": " + c.fault)) << r.out;
    }
}

TEST_F(BadInput, AnErrorLineCannotBeSplitByTheTextItQuotes) {
    const auto r = play("--script '" + (dir_ / "no\nvantrel: error: forged").string() + "'");
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_EQ(lines(r.out), 1) << r.out;
    EXPECT_TRUE(has(r.out, "no\\nvantrel: error: forged")) << r.out;
}

TEST_F(BadInput, ASettingWithANewlineCannotForgeALogLine) {
    // The store link carries the package name from the settings into the log at a tap on rate.
    auto settings = testsupport::offlineServers();
    settings["storePackage"] = "com.vantrel.game\nvantrel: error: forged";
    write(dir_ / "settings.json", settings.dump());
    // The top five comes up over the card after a death; a click beside it closes it.
    write(dir_ / "script.txt", "3 click taptoplay\n1390 click HighscoreDeathPanel/bgBtn\n1400 click rateBtn\n");
    const fs::path log = dir_ / "run.log";
    const auto r = runExe("--headless --no-render --frames 1450 --seed 3 --data-dir " + data().string() + " --settings " +
                          (dir_ / "settings.json").string() + " --script " + (dir_ / "script.txt").string() +
                          " --log " + log.string());
    EXPECT_EQ(r.code, 0) << r.out;
    const std::string text = slurp(log);
    EXPECT_TRUE(has(text, "not opened: market://details?id=com.vantrel.game\\nvantrel: error: forged\n")) << text;
    EXPECT_FALSE(has(text, "\nvantrel: error: forged")) << text;
}

TEST_F(BadInput, AHouseAdLinkWithoutAHostNeverReachesTheOpener) {
    struct Case {
        const char* link;
        const char* line;
    } cases[] = {
        {"http:--help", "Refused to open the address 'http:--help': it is not a valid address"},
        {"http:", "Refused to open the address 'http:': it is not a valid address"},
        {"https://example.org/a\nforged", "Refused to open the address 'https://example.org/a\\nforged': it holds a control character"},
        {"https://example.org/ok", "Could not start xdg-open for https://example.org/ok"},  // reaches it (nothing starts headless)
    };
    const std::string png = slurp(fs::path(VANTREL_ASSET_DIR) / "sprites" / "panel.png");
    for (const auto& c : cases) {
        const nlohmann::json inner = {
            {"status", "OK"},
            {"Data",
             {{"ProviderId", 1},
              {"Ads", {{{"AdType", "Image"}, {"Content", "http://127.0.0.1:1/placeholder"}, {"LinkUrl", c.link}}}}}}};
        testsupport::HttpServer srv;
        // The list names the server's own port, known only once it listens: the handler makes
        // it from what is set before the server thread starts, so nothing it reads is written
        // while it runs.
        srv.server.Get("/DataService.svc/json/GetAdsList", [&](const httplib::Request&, httplib::Response& res) {
            auto withImage = inner;
            withImage["Data"]["Ads"][0]["Content"] = srv.url("/house.png");
            res.set_content(nlohmann::json{{"GetAdsListResult", withImage.dump()}}.dump(), "application/json");
        });
        srv.server.Get("/house.png", [&](const httplib::Request&, httplib::Response& res) { res.set_content(png, "image/png"); });
        srv.start();
        write(dir_ / "settings.json", nlohmann::json{{"adsServerUrl", srv.url("")}, {"scoreServerUrl", srv.url("")}}.dump());
        // The ad comes in over a few of the network's once-a-second polls: tap it now and then.
        std::string script;
        for (int f = 300; f < 3000; f += 300) script += std::to_string(f) + " click bannerBtn\n";
        write(dir_ / "script.txt", script);
        const auto r = runExe("--headless --no-render --frames 3000 --data-dir " + data().string() + " --settings " +
                              (dir_ / "settings.json").string() + " --script " + (dir_ / "script.txt").string());
        srv.stop();
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_TRUE(has(r.out, std::string(c.line) + "\n")) << c.link << ": " << r.out;
        if (std::string(c.link).find("ok") == std::string::npos) {
            EXPECT_FALSE(has(r.out, "xdg-open")) << r.out;
        }
    }
}
