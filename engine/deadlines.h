// Deadlines of the reports: the last day a report may be filled, moved off weekends and the
// fixed public holidays.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello::deadlines {

struct TDate {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    auto operator<=>(const TDate&) const = default;
};

// "гггг-мм-дд" (SZV-M) or "дд.мм.гггг" (RSV-1), a real calendar date; else nothing.
std::optional<TDate> ParseDate(std::string_view text);
// "дд.мм.гггг".
std::string FormatDate(const TDate& date);
// Not a Saturday, a Sunday or a fixed public holidays (1-8 January, 23 February, 8 March,
// 1 and 9 May, 12 June, 4 November). Working days moved by decree in particular years are not
// known.
bool IsWorkingDay(const TDate& date);
// The date itself when it is a working day, else the next working day.
TDate NextWorkingDay(const TDate& date);
// SZV-M of a reporting month: the 10th of the following month up to the November 2016
// report, the 15th from the December 2016 report on; moved to a working day.
TDate SZVMDeadline(int year, int month);
// RSV-1 of a quarter (1..4): the 20th of the second month after it; moved to a working day.
TDate RSVDeadline(int year, int quarter);

// ПСВ of a reporting month: the 25th of the following month; moved to a working day.
TDate PSVDeadline(int year, int month);
// РСВ (calculation of contributions) of a quarter (1..4): the 30th of the month after it for
// 2017-2022, the 25th from 2023; moved to a working day.
TDate RSV2017Deadline(int year, int quarter);

}  // namespace tarvello::deadlines
