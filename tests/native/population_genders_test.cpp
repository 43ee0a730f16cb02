/*
 * Checks how ped definition lines decide which models are female, and when the game is asked
 * instead. ReadPedsIde fills the global modelFemaleTable, where -1 means unknown, 0 male and 1
 * female; IsModelFemale answers from it and turns to the game only for -1. The table outlives a
 * test, so the fixture resets the plug-in's state before and after each one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "fakegame/fakegame.h"
#include "plugin/population/genders.h"
#include "plugin/core/process.h"
#include "tests/support/plugin_state.h"

namespace {

struct GendersTest : testing::Test {
    void SetUp() override { ResetPluginState(); }
    void TearDown() override { ResetPluginState(); }
    void Read(const std::string& text) {
        std::istringstream in(text);
        ReadPedsIde(in);
    }
};

TEST_F(GendersTest, LinesSetTheirModels) {
    // Commas and blanks both separate fields. Either the ped type or the group can make a model
    // female: 9 has the group "man" but the type CIVFEMALE, 10 the reverse.
    Read("peds\n"
         "7, male01, male01, CIVMALE, STAT_STREET_GUY, man, 1FFF, 0, man, 0, 0\n"
         "9, bfori, bfori, CIVFEMALE, STAT_SENSIBLE_GIRL, man, 1FFF, 1, null, 9, 9\n"
         "10,bfost,bfost,CIVMALE,STAT_OLD_GIRL,oldfatwoman,1FFF\n"
         "11 vbfyst2 vbfyst2 PROSTITUTE STAT_PROSTITUTE man\n"
         "12, hfyst, hfyst, CIVMALE, STAT_TOUGH_GIRL, FEMALE\n"
         "13, x, x, CIVMALE, S, fatWOMAN\n"
         "14, x, x, CIVMALE, S, woman\n"
         "15, x, x, civfemale, S, man\n"
         "16, x, x, CIVMALE, S, females\n"
         "end\n");
    EXPECT_EQ(modelFemaleTable[7], 0);  // read and male, not left unknown
    EXPECT_EQ(modelFemaleTable[9], 1);  // a female ped type, whatever the group
    EXPECT_EQ(modelFemaleTable[10], 1);
    EXPECT_EQ(modelFemaleTable[11], 1);
    EXPECT_EQ(modelFemaleTable[12], 1);  // exactly "female" in any case
    EXPECT_EQ(modelFemaleTable[13], 1);
    EXPECT_EQ(modelFemaleTable[14], 1);
    EXPECT_EQ(modelFemaleTable[15], 0);  // the ped type is case-sensitive
    EXPECT_EQ(modelFemaleTable[16], 0);  // "females" is neither "female" nor contains "woman"
    // Nine lines set nine entries, so "peds" and "end" must have set none.
    EXPECT_EQ(std::count(std::begin(modelFemaleTable), std::end(modelFemaleTable), int8_t{-1}), 312 - 9);
}

TEST_F(GendersTest, CommentsBadLinesAndRangesChangeNothing) {
    // A line needs all fields up to the group, so 23 is skipped although its type is female. The
    // table's last index is 311, which makes 312 the first number out of range.
    Read("# 20, a, a, CIVFEMALE, S, woman\n"
         "21, a, a, CIVFEMALE, S, woman # a trailing comment\n"
         "22, a, a, CIVMALE, S # the group is cut off by the comment: woman\n"
         "23, a, a, CIVFEMALE, S\n"
         "x24, a, a, CIVFEMALE, S, woman\n"
         "312, a, a, CIVFEMALE, S, woman\n"
         "-1, a, a, CIVFEMALE, S, woman\n"
         "99999999999999999999, a, a, CIVFEMALE, S, woman\n"
         "\n"
         "311, a, a, CIVFEMALE, S, woman\r\n");
    EXPECT_EQ(modelFemaleTable[20], -1);
    EXPECT_EQ(modelFemaleTable[21], 1);
    EXPECT_EQ(modelFemaleTable[22], -1);
    EXPECT_EQ(modelFemaleTable[23], -1);
    EXPECT_EQ(modelFemaleTable[311], 1);
    // Only 21 and 311 were set, which leaves 310 of the 312 entries.
    EXPECT_EQ(std::count(std::begin(modelFemaleTable), std::end(modelFemaleTable), int8_t{-1}), 310);
}

TEST_F(GendersTest, LaterLineWinsAndEmptyStreamLeavesAllUnknown) {
    Read("30, a, a, CIVFEMALE, S, woman\n30, a, a, CIVMALE, S, man");  // last line without a newline
    EXPECT_EQ(modelFemaleTable[30], 0);
    // Clears the table within the test, or model 30 would still be set in the count below.
    SetUp();
    std::istringstream failed;
    // A file stream that could not open its file is in this same state.
    failed.setstate(std::ios::failbit);
    ReadPedsIde(failed);
    EXPECT_EQ(std::count(std::begin(modelFemaleTable), std::end(modelFemaleTable), int8_t{-1}), 312);
}

TEST_F(GendersTest, UnknownModelsAskTheGame) {
    fakegame::Reset();
    // The game calls 41 female while the table says male, so the answer shows which of them wins.
    fakegame::Game().femaleModel[40] = true;
    fakegame::Game().femaleModel[41] = true;
    modelFemaleTable[41] = 0;  // the file settles it: the game is not asked
    modelFemaleTable[42] = 1;
    EXPECT_TRUE(IsModelFemale(40));
    EXPECT_FALSE(IsModelFemale(41));
    EXPECT_TRUE(IsModelFemale(42));
    EXPECT_FALSE(IsModelFemale(43));
    // The two calls are for 40 and 43, the models still at -1.
    EXPECT_EQ(fakegame::CallsOf("HostIsModelFemale").size(), 2u);
}

}  // namespace
