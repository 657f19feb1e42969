// The preference store against the files a player's machine may really hold: broken, deep,
// foreign forms of a value, unreadable. Whatever the file, the player's data survives.
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/platform/Prefs.h"
#include "tests/support/ScratchDir.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class PrefsFiles : public ::testing::Test {
protected:
    ~PrefsFiles() override {
        std::error_code ec;
        fs::permissions(file(), fs::perms::owner_all, ec);  // so that the folder can go
    }
    fs::path file() const { return dir_ / "prefs.json"; }
    fs::path at(const std::string& name) const { return dir_ / name; }
    void write(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    testsupport::ScratchDir dir_{"prefs"};
};

std::string nested(int depth, const char* open, const char* close, const std::string& inner) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

}  // namespace

TEST_F(PrefsFiles, AnyShapeButAFlatObjectIsMovedAsideWhole) {
    const std::string cases[] = {
        nested(100000, "[", "]", "1"),                               // deep, and not an object at all
        "{\"BestScore\": 9, \"x\": " + nested(100000, "{\"a\":", "}", "1") + "}",  // deep inside
        "{\"BestScore\": 9, \"Avatar\": [1, 2]}",
        "{\"BestScore\": 9, \"Sound\": {}}",
        "42",
        "\"BestScore\"",
        "{\"BestScore\": 1",
        "\xff\xfe garbage",
    };
    for (const auto& bad : cases) {
        write(bad);
        LogCapture cap;
        Prefs p;
        p.open(file());
        EXPECT_EQ(p.getInt("BestScore", 0), 0) << bad.substr(0, 40);
        ASSERT_EQ(cap.lines().size(), 1u) << bad.substr(0, 40);
        EXPECT_NE(cap.lines()[0].find("moved aside as prefs.json.corrupt"), std::string::npos) << cap.lines()[0];
        EXPECT_FALSE(fs::exists(file()));
        EXPECT_EQ(slurp(at("prefs.json.corrupt")), bad) << "the player's bytes are kept";
        p.setInt("BestScore", 2);  // writing a fresh file leaves the copy alone
        EXPECT_EQ(slurp(at("prefs.json.corrupt")), bad);
        EXPECT_EQ(nlohmann::json::parse(slurp(file())), (nlohmann::json{{"BestScore", 2}}));
        fs::remove(at("prefs.json.corrupt"));
    }
}

TEST_F(PrefsFiles, EveryCorruptFileGetsACopyOfItsOwn) {
    const std::string kept[] = {"first", "second", "third"};
    { std::ofstream(at("prefs.json.corrupt.2")) << "a copy from before"; }
    for (const auto& text : kept) {
        write(text);
        Prefs p;
        LogCapture cap;
        p.open(file());
    }
    EXPECT_EQ(slurp(at("prefs.json.corrupt")), "first");
    EXPECT_EQ(slurp(at("prefs.json.corrupt.2")), "a copy from before") << "an existing copy is never replaced";
    EXPECT_EQ(slurp(at("prefs.json.corrupt.3")), "second");
    EXPECT_EQ(slurp(at("prefs.json.corrupt.4")), "third");
}

TEST_F(PrefsFiles, AValueInAnotherFormIsKeptInACopyBeforeItIsWrittenOver) {
    for (const std::string form : {"\"500\"", "500.0", "1099511627776", "-1099511627776", "true", "null"}) {
        const std::string original = "{\"BestScore\": " + form + ", \"Sound\": -1, \"PlayerName\": \"Ana\"}";
        write(original);
        LogCapture cap;
        Prefs p;
        p.open(file());
        EXPECT_EQ(p.getInt("BestScore", 0), 0) << form;
        EXPECT_EQ(p.getInt("Sound", 1), -1) << "the other keys are still used";
        EXPECT_TRUE(cap.lines().empty()) << "nothing is written yet, so nothing is said";
        EXPECT_EQ(slurp(file()), original);

        p.setInt("BestScore", 7);
        ASSERT_EQ(cap.lines().size(), 1u) << form;
        EXPECT_NE(cap.lines()[0].find("BestScore"), std::string::npos) << cap.lines()[0];
        EXPECT_NE(cap.lines()[0].find("kept a copy as prefs.json.corrupt"), std::string::npos) << cap.lines()[0];
        EXPECT_EQ(slurp(at("prefs.json.corrupt")), original);
        const auto now = nlohmann::json::parse(slurp(file()));
        EXPECT_EQ(now["BestScore"], 7);
        EXPECT_EQ(now["Sound"], -1);
        EXPECT_EQ(now["PlayerName"], "Ana");

        p.getInt("BestScore", 0);
        p.setInt("Sound", 1);
        EXPECT_EQ(cap.lines().size(), 1u) << "one copy per value, not one per write";
        EXPECT_FALSE(fs::exists(at("prefs.json.corrupt.2")));
        fs::remove(at("prefs.json.corrupt"));
    }
}

TEST_F(PrefsFiles, AValueOfAnotherFormIsKeptEvenWhenNobodyAskedForIt) {
    const std::string original = "{\"BestScore\": \"500\", \"PlayerName\": 7}";
    write(original);
    LogCapture cap;
    Prefs p;
    p.open(file());
    p.setInt("BestScore", 1);  // never read first
    p.setString("PlayerName", "Ana");
    ASSERT_EQ(cap.lines().size(), 2u) << "one line for each write over a value of another form";
    EXPECT_NE(cap.lines()[0].find("holds BestScore in a form"), std::string::npos) << cap.lines()[0];
    EXPECT_NE(cap.lines()[1].find("holds PlayerName in a form"), std::string::npos) << cap.lines()[1];
    EXPECT_EQ(slurp(at("prefs.json.corrupt")), original);
    ASSERT_TRUE(fs::exists(at("prefs.json.corrupt.2")));
    EXPECT_EQ(nlohmann::json::parse(slurp(at("prefs.json.corrupt.2")))["PlayerName"], 7);
}

TEST_F(PrefsFiles, AValueReadAsTheOtherKindIsKeptOnlyOnce) {
    write("{\"PlayerName\": 12}");
    LogCapture cap;
    Prefs p;
    p.open(file());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.getString("PlayerName", "Pixel"), "Pixel");
        p.setInt("Sound", i);
    }
    EXPECT_EQ(cap.lines().size(), 1u);
    EXPECT_EQ(slurp(at("prefs.json.corrupt")), "{\"PlayerName\": 12}");
    EXPECT_FALSE(fs::exists(at("prefs.json.corrupt.2")));
    EXPECT_EQ(nlohmann::json::parse(slurp(file()))["PlayerName"], 12) << "a value nobody set stays as it was";
}

// A folder in the file's place fails the read the way a file without read permission does, and
// it fails for root too, who reads any file.
TEST_F(PrefsFiles, AFileThatCannotBeReadIsNeitherMovedNorWrittenOver) {
    fs::create_directory(file());
    std::ofstream(file() / "inside") << "x";
    {
        LogCapture cap;
        Prefs p;
        p.open(file());
        ASSERT_EQ(cap.lines().size(), 1u);
        EXPECT_NE(cap.lines()[0].find("cannot be read"), std::string::npos) << cap.lines()[0];
        EXPECT_TRUE(p.readOnly());
        p.setInt("BestScore", 5);
        EXPECT_EQ(p.getInt("BestScore", 0), 5) << "the run goes on in memory";
        EXPECT_EQ(cap.lines().size(), 1u);
    }
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_EQ(slurp(file() / "inside"), "x");
    EXPECT_FALSE(fs::exists(at("prefs.json.corrupt")));
    EXPECT_FALSE(fs::exists(at("prefs.json.tmp")));
}

TEST_F(PrefsFiles, AFileWithoutReadPermissionIsLeftAsItIs) {
    // The executable's test covers this as an unprivileged user when the tests run as root.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads a file without read permission";
    write("{\"BestScore\": 40}");
    fs::permissions(file(), fs::perms::none);
    LogCapture cap;
    Prefs p;
    p.open(file());
    EXPECT_EQ(cap.lines().size(), 1u);
    p.setInt("BestScore", 1);
    fs::permissions(file(), fs::perms::owner_all);
    EXPECT_EQ(slurp(file()), "{\"BestScore\": 40}");
    EXPECT_FALSE(fs::exists(at("prefs.json.corrupt")));
}

TEST_F(PrefsFiles, CopiesNeverReplaceOneAnother) {
    write("one");
    auto a = setAside(file(), /*keepOriginal=*/true);
    auto b = setAside(file(), /*keepOriginal=*/false);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->filename(), "prefs.json.corrupt");
    EXPECT_EQ(b->filename(), "prefs.json.corrupt.2");
    EXPECT_EQ(slurp(*a), "one");
    EXPECT_EQ(slurp(*b), "one");
    EXPECT_FALSE(fs::exists(file()));
    std::string why;
    EXPECT_FALSE(setAside(file(), false, &why)) << "nothing to move";
    EXPECT_FALSE(why.empty());
}
