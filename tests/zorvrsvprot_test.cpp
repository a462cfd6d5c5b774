/*
 * Checks the behaviour of file records and of the difference groups compared for a year and
 * quarter: adding messages, clearing a group and sorting its rows by name. Names and some message
 * texts are written here as UTF-8 and pass through FromUtf8 first, so the sort compares
 * windows-1251 bytes. The SNILS strings are not real numbers but labels, which let a test
 * recognise a row after it has moved.
 */
#include "protocol/zorvrsvprot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/cp1251.h"

namespace {

using tarvello::cp1251::FromUtf8;
using tarvello::zorvrsvprot::TSZVMFileRec;
using tarvello::zorvrsvprot::TSZVRSVDiff;
using tarvello::zorvrsvprot::TSZVRSVDiffs;

TSZVRSVDiff Row(const std::string& fioUtf8, const std::string& snils) {
    TSZVRSVDiff row;
    row.FIO = FromUtf8(fioUtf8);
    row.SNILS = snils;
    return row;
}

std::vector<std::string> Snilses(const TSZVRSVDiffs& group) {
    std::vector<std::string> result;
    for (const TSZVRSVDiff& row : group.Items) result.emplace_back(row.SNILS);
    return result;
}

TEST(TSZVMFileRecAddMsg, AppendsInOrderAndKeepsAnyKind) {
    TSZVMFileRec file;
    file.Month = 13;
    file.FormType = 4;
    file.AddMsg(1, FromUtf8("ошибка"));
    // Plain ASCII needs no conversion, since bytes below 0x80 are the same in both encodings.
    file.AddMsg(0, "warning");
    file.AddMsg(2, "");
    // Stops the test on a wrong count, before the indexing below could run past the end.
    ASSERT_EQ(file.Msgs.size(), 3u);
    EXPECT_EQ(file.Msgs[0].Kind, 1);
    EXPECT_EQ(file.Msgs[0].Text, FromUtf8("ошибка"));
    EXPECT_EQ(file.Msgs[1].Kind, 0);
    EXPECT_EQ(file.Msgs[2].Kind, 2);
    EXPECT_EQ(file.Month, 13);  // an impossible value is stored as it came
    EXPECT_EQ(file.FormType, 4);
}

TEST(TSZVRSVDiffsClear, ResetsPeriodAndRows) {
    TSZVRSVDiffs group{2016, 3, {Row("А", "1")}};
    group.Clear();
    EXPECT_EQ(group.Year, 0);
    EXPECT_EQ(group.Quarter, 0);
    EXPECT_TRUE(group.Items.empty());
}

TEST(TSZVRSVDiffsSortByFIO, LeavesEmptyAndSingleGroupsAlone) {
    TSZVRSVDiffs empty;
    empty.SortByFIO();
    EXPECT_TRUE(empty.Items.empty());

    TSZVRSVDiffs single{2016, 1, {Row("Я", "1")}};
    // A mixed pattern, so that a reset or reordered flag would show.
    single.Items[0].InRSV = {true, false, true};
    single.SortByFIO();
    ASSERT_EQ(single.Items.size(), 1u);
    EXPECT_EQ(single.Items[0].SNILS, "1");
    EXPECT_EQ(single.Items[0].InRSV, (std::array<bool, 3>{true, false, true}));
}

TEST(TSZVRSVDiffsSortByFIO, OrdersByWindows1251BytesAndKeepsEqualNamesInOrder) {
    // Ё (0xA8) before А (0xC0); capitals before small letters; Latin before Cyrillic; a proper
    // prefix first; equal names keep the order they were added in.
    TSZVRSVDiffs group;
    // The equal names are set apart by other rows and differ in SNILS, so the labels reveal any
    // swap among them.
    group.Items = {Row("Ёж", "ezh"),          Row("Иванов", "ivanov-1"), Row("абв", "small"),
                   Row("Иванов", "ivanov-2"), Row("Zeta", "latin"),      Row("Ёжик", "ezhik"),
                   Row("Иванов", "ivanov-3"), Row("Ааа", "capital")};
    // Marks ivanov-2 alone: it starts at index 3 and ends at 5, behind latin, ezh, ezhik, capital
    // and ivanov-1.
    group.Items[3].InSZVM = {true, true, false};
    group.Items[3].SZVMText[1] = "X";
    group.SortByFIO();
    EXPECT_EQ(Snilses(group),
              (std::vector<std::string>{"latin", "ezh", "ezhik", "capital", "ivanov-1", "ivanov-2",
                                        "ivanov-3", "small"}));
    // Whole rows move, not just names.
    EXPECT_EQ(group.Items[5].InSZVM, (std::array<bool, 3>{true, true, false}));
    EXPECT_EQ(group.Items[5].SZVMText[1], "X");
}

}  // namespace
