#include "engine/deadlines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace tarvello {
namespace {

using deadlines::TDate;

TEST(SZVMDeadline, TenthUntilNovember2016FifteenthFromDecemberMovedOffWeekends) {
    const struct {
        int year, month;
        TDate want;
    } cases[] = {
        {2016, 4, {2016, 5, 10}},    // Tuesday
        {2016, 8, {2016, 9, 12}},    // the 10th is a Saturday
        {2016, 10, {2016, 11, 10}},  // Thursday
        {2016, 11, {2016, 12, 12}},  // the last report due on the 10th, a Saturday
        {2016, 12, {2017, 1, 16}},   // the first due on the 15th, a Sunday, in the next year
        {2017, 1, {2017, 2, 15}},    // Wednesday
        {2017, 4, {2017, 5, 15}},    // Monday
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.month << "." << c.year);
        EXPECT_EQ(deadlines::SZVMDeadline(c.year, c.month), c.want);
    }
}

TEST(RSVDeadline, TwentiethOfTheSecondMonthAfterTheQuarter) {
    EXPECT_EQ(deadlines::RSVDeadline(2016, 1), (TDate{2016, 5, 20}));   // Friday
    EXPECT_EQ(deadlines::RSVDeadline(2016, 2), (TDate{2016, 8, 22}));   // the 20th a Saturday
    EXPECT_EQ(deadlines::RSVDeadline(2016, 3), (TDate{2016, 11, 21}));  // the 20th a Sunday
    EXPECT_EQ(deadlines::RSVDeadline(2016, 4), (TDate{2017, 2, 20}));   // next year, Monday
}

TEST(PSVDeadline, TwentyFifthOfTheNextMonthMovedOffWeekends) {
    EXPECT_EQ(deadlines::PSVDeadline(2026, 1), (TDate{2026, 2, 25}));   // Wednesday
    EXPECT_EQ(deadlines::PSVDeadline(2026, 6), (TDate{2026, 7, 27}));   // the 25th a Saturday
    EXPECT_EQ(deadlines::PSVDeadline(2026, 12), (TDate{2027, 1, 25}));  // next year, Monday
}

TEST(RSV2017Deadline, ThirtiethUntil2022TwentyFifthFrom2023) {
    EXPECT_EQ(deadlines::RSV2017Deadline(2018, 1), (TDate{2018, 4, 30}));  // Monday
    EXPECT_EQ(deadlines::RSV2017Deadline(2021, 4), (TDate{2022, 1, 31}));  // the 30th a Sunday
    EXPECT_EQ(deadlines::RSV2017Deadline(2022, 4), (TDate{2023, 1, 30}));  // the old rule
    EXPECT_EQ(deadlines::RSV2017Deadline(2023, 3), (TDate{2023, 10, 25}));
    EXPECT_EQ(deadlines::RSV2017Deadline(2026, 1), (TDate{2026, 4, 27}));  // the 25th a Saturday
}

TEST(NextWorkingDay, SkipsWeekendsAndFixedHolidays) {
    const struct {
        TDate from, want;
    } cases[] = {
        {{2017, 1, 1}, {2017, 1, 9}},    // the New Year holidays, then Monday
        {{2016, 5, 7}, {2016, 5, 10}},   // Saturday, Sunday, 9 May
        {{2016, 5, 1}, {2016, 5, 2}},    // 1 May a Sunday: days off moved by decree are not known
        {{2016, 11, 4}, {2016, 11, 7}},  // a Friday holiday, then the weekend
        {{2017, 2, 23}, {2017, 2, 24}}, {{2017, 3, 8}, {2017, 3, 9}},
        {{2016, 6, 12}, {2016, 6, 13}}, {{2016, 12, 30}, {2016, 12, 30}},  // a Friday: stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(deadlines::FormatDate(c.from));
        EXPECT_EQ(deadlines::NextWorkingDay(c.from), c.want);
    }
}

TEST(ParseDate, ReadsBothFormsOfRealDatesOnly) {
    const struct {
        std::string_view text;
        std::optional<TDate> want;
    } cases[] = {
        {"2016-09-05", TDate{2016, 9, 5}},
        {"28.10.2016", TDate{2016, 10, 28}},
        {"29.02.2016", TDate{2016, 2, 29}},
        {"29.02.2017", std::nullopt},
        {"2016-13-01", std::nullopt},
        {"2016-09-5", std::nullopt},
        {"28.10.16", std::nullopt},
        {"+8.10.2016", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(deadlines::ParseDate(c.text), c.want);
    }
    EXPECT_EQ(deadlines::FormatDate(TDate{2017, 1, 9}), "09.01.2017");
}

}  // namespace
}  // namespace tarvello
