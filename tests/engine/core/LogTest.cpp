// One call of the log is one line, whatever the text holds.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "tests/support/ScratchDir.h"

using namespace engine;

// The zero-byte case passes its length of 8, because a string built from the bare literal would
// end at "cut".
TEST(LogEscapes, ControlCharactersCannotForgeALine) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Refused: a\nStartGame", "Refused: a\\nStartGame"},
        {"cr\rhere", "cr\\rhere"},
        {"tab\tthere", "tab\\tthere"},
        {std::string("cut\0here", 8), "cut\\x00here"},
        {"\x1b[2Jwiped", "\\x1b[2Jwiped"},
        {"del\x7f", "del\\x7f"},
        {"caf\xc3\xa9 \\n stays", "caf\xc3\xa9 \\n stays"},  // UTF-8 and a literal backslash pass as they are
        {"", ""},
    };
    const testsupport::ScratchDir dir("log");
    const auto file = dir / "run.log";
    LogCapture cap;
    ASSERT_TRUE(Log::instance().openFile(file.string()));
    for (const auto& c : cases) log(c.in);
    Log::instance().closeFile();
    std::string expected;
    // Fatal on a mismatch, as the loop below indexes the lines by case. The empty text counts as a
    // line too, so 8 calls must give 8 lines.
    ASSERT_EQ(cap.lines().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cap.lines()[i], cases[i].out);
        expected += cases[i].out + "\n";
    }
    // Read in binary so that the bytes are compared without any newline translation.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected) << "the file has one line per call";
}
