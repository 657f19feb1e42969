// The rules every chunk layout must keep, checked when the layouts load, so a broken template
// stops the start with one line instead of failing every few seconds of a run.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "scenes/ChunkLayout.h"
#include "tests/support/ScratchDir.h"

using namespace vantrel;

namespace {
// Each row is one margin character and 20 cells, two cells to a unit. The '>' marks the surface
// row and each '[' starts a tile, so this is five tiles of four cells, 10 units of unbroken
// ground.
const std::string kFlat = " ....................\n ....................\n>[===[===[===[===[===\n";
const std::string kPickups = " ..o.........o.......\n";
// The hazards fill cells 15 to 19, exactly under the gap left by three tiles of five cells.
const std::string kPitBelow = " ...............xxxxx\n ...............xxxxx\n";
}  // namespace

// The loader throws on a broken rule, so a layout passes by loading without an exception. Files
// with another extension are passed over.
TEST(ChunkRules, EveryShippedLayoutKeepsThem) {
    for (const auto& e : std::filesystem::directory_iterator(std::string(VANTREL_ASSET_DIR) + "/chunks")) {
        if (e.path().extension() != ".txt") continue;
        EXPECT_NO_THROW(loadChunkLayout(e.path().string())) << e.path();
    }
}

// Parsing and checking are separate steps: parseChunkLayout must accept even a faulty template,
// and chunkLayoutFault then returns the fault as text, or an empty string.
TEST(ChunkRules, EachBrokenRuleIsNamed) {
    struct Case {
        const char* what;
        std::string text;
        const char* rule;  // empty: the layout keeps every rule
    };
    // Gaps are measured in cells and reported in units. Tiles of 5, 5 and 4 cells end at cell 14,
    // which is x 7, and the 6 cells left make 3 units, over the limit of 2.5. With three tiles of
    // 5 cells the gap is 5 cells, exactly 2.5 units, and is allowed.
    const Case cases[] = {
        {"default, any tiles", "kind: Road_Default\n" + kFlat, ""},
        {"double with five tiles", "kind: Road_Double\n" + kPickups + kFlat, ""},
        {"pit of three with a covered gap", "kind: Road_Pit\n" + kPickups + ">[====[====[====.....\n" + kPitBelow, ""},
        {"unknown kind", "kind: Road_Bridge\n" + kFlat, "unknown kind 'Road_Bridge'"},
        {"double with four tiles", "kind: Road_Double\n" + kPickups + ">[===[===[===[=======\n", "exactly five tiles; this one has 4"},
        {"double without pickups", "kind: Road_Double\n" + kFlat, "needs two 'o'; this one has 0"},
        {"ladder with one pickup", "kind: Road_Ladder\n ..o.................\n>[===================\n", "needs two 'o'; this one has 1"},
        {"pit with four tiles", "kind: Road_Pit\n" + kPickups + ">[===[===[===[==.....\n" + kPitBelow, "exactly three tiles; this one has 4"},
        {"pit gap of 3 units", "kind: Road_Pit\n" + kPickups + ">[====[====[===......\n ..............xxxxxx\n",
         "gaps are at most 2.5 units; the one from x 7 units is 3 units"},
        {"gap with nothing below", "kind: Road_Pit\n" + kPickups + ">[====[====[====.....\n", "every gap has an 'x' hazard"},
        {"gap half covered", "kind: Road_Pit\n" + kPickups + ">[====[====[====.....\n ...............xx...\n",
         "every gap has an 'x' hazard"},
        {"narrow", "kind: Road_Default\n>[===[===\n", "a chunk is 10 units (20 cells) wide; this one is 4 units"},
        {"starts in a gap", "kind: Road_Default\n>..[=================\n ..xx................\n", "at least 2 units of ground"},
        {"starts raised", "kind: Road_Default\n [===................\n>....[===============\n ....................\n",
         "at least 2 units of ground on the surface row"},
        {"ends raised", "kind: Road_Default\n ...............[====\n>[==============.....\n", "ends on the surface row"},
        {"no tiles", "kind: Road_Default\n>....................\n", "at least 2 units of ground"},
    };
    // The rows for raised ends hold tiles above the surface row, which do not count as ground: the
    // first four cells are covered in one of them, yet it fails for its start.
    for (const auto& c : cases) {
        const ChunkLayout L = parseChunkLayout("t", c.text);
        const std::string fault = chunkLayoutFault(L);
        if (*c.rule == 0) {
            EXPECT_EQ(fault, "") << c.what;
        } else {
            // Looks for a fragment, so the wording around the rule may change without touching the
            // table.
            EXPECT_NE(fault.find(c.rule), std::string::npos) << c.what << ": " << fault;
        }
    }
}

// Goes through the file loader, which turns the fault text into an exception and puts the path in
// front of it.
TEST(ChunkRules, TheLoaderNamesTheFileAndTheRule) {
    const testsupport::ScratchDir dir("chunks");
    const auto file = (dir / "double.txt").string();
    { std::ofstream(file) << "kind: Road_Double\n" << kPickups << ">[===[===[===[=======\n"; }
    try {
        loadChunkLayout(file);
        // Records a failure without throwing, so the handler below does not swallow it.
        ADD_FAILURE() << "a double chunk of four tiles loaded";
    } catch (const std::runtime_error& e) {
        // The whole message is compared here, unlike the fragments above, so the prefix, the path
        // and the kind are all fixed by this line. The template has tiles of 4, 4, 4 and 8 cells:
        // the full width, but one tile short.
        EXPECT_EQ(std::string(e.what()), "chunk layout " + file + ": a Road_Double chunk has exactly five tiles; this one has 4");
    }
}
