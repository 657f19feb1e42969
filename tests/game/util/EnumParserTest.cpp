/*
 * Checks how text becomes an enum value: names match in any case, blanks around them are dropped,
 * and whole numbers pass through by value. Text that is neither raises invalid_argument, while a
 * number too large raises out_of_range.
 */
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "src/util/EnumParser.h"

using vantrel::EnumParser;
using vantrel::PlayerStatus;
using vantrel::RoadType;

TEST(EnumParser, NamesInAnyCaseNumbersAndSurroundingSpaces) {
    struct Case {
        const char* in;
        RoadType out;
    } cases[] = {
        {"Blue", RoadType::Blue}, {"green", RoadType::Green}, {"RED", RoadType::Red},
        {"oRaNgE", RoadType::Orange}, {"  Black\t", RoadType::Black}, {"2", RoadType::Red},
        {" +3 ", RoadType::Orange}, {"7", static_cast<RoadType>(7)},  // numbers need not name a member
        {"-1", static_cast<RoadType>(-1)},
    };
    for (const auto& c : cases) EXPECT_EQ(EnumParser::Parse<RoadType>(c.in), c.out) << c.in;
    EXPECT_EQ(EnumParser::Parse<PlayerStatus>("death"), PlayerStatus::Death);
    EXPECT_EQ(EnumParser::Parse<PlayerStatus>("PLAY"), PlayerStatus::Play);
}

TEST(EnumParser, UnknownNamesAndBadNumbersFail) {
    // Names are looked up in the requested enum alone: "Ready" belongs to PlayerStatus and so
    // fails for RoadType. A shortened name or a list of names fails as well.
    for (const char* bad : {"Purple", "Blu", "Blue,Red", "Blue Red", "1.5", "+-1", "2x", "Ready"}) {
        try {
            EnumParser::Parse<RoadType>(bad);
            ADD_FAILURE() << bad << " parsed";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Requested value '") + bad + "' was not found.");
        }
    }
    EXPECT_THROW(EnumParser::Parse<RoadType>("   "), std::invalid_argument);
    // This is 2 to the power 32, which would wrap to 0 if it were cut to 32 bits without a check.
    EXPECT_THROW(EnumParser::Parse<RoadType>("4294967296"), std::out_of_range);
    EXPECT_THROW(EnumParser::Parse<PlayerStatus>("99999999999999999999"), std::out_of_range);
}
