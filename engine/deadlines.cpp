/*
 * Converts between date text and calendar dates, and works out report deadlines. Each deadline
 * function picks a nominal day, carrying months past December into the next year, and hands it to
 * NextWorkingDay, which steps forward until IsWorkingDay accepts the date. Of these functions
 * ParseDate alone validates its input; the others take their dates, months and quarters as given.
 */
#include "engine/deadlines.h"

#include <chrono>
#include <cstdio>

#include "text/stringfuncs.h"

namespace tarvello::deadlines {

namespace {

std::chrono::year_month_day ToChrono(const TDate& date) {
    return std::chrono::year{date.Year} / std::chrono::month{static_cast<unsigned>(date.Month)} /
           std::chrono::day{static_cast<unsigned>(date.Day)};
}

TDate FromChrono(const std::chrono::year_month_day& date) {
    return TDate{static_cast<int>(date.year()), static_cast<int>(unsigned{date.month()}),
                 static_cast<int>(unsigned{date.day()})};
}

std::optional<int> Number(std::string_view text, std::size_t from, std::size_t length) {
    // Signs and blanks are refused here, before the conversion. The range must lie within the
    // text, which the length test in ParseDate ensures.
    for (std::size_t i = from; i < from + length; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    return stringfuncs::ParseInt(text.substr(from, length));
}

bool IsFixedHoliday(int month, int day) {
    switch (month) {
        case 1:
            return day <= 8;
        case 2:
            return day == 23;
        case 3:
            return day == 8;
        case 5:
            return day == 1 || day == 9;
        case 6:
            return day == 12;
        case 11:
            return day == 4;
        default:
            return false;
    }
}

}  // namespace

std::optional<TDate> ParseDate(std::string_view text) {
    if (text.size() != 10) return std::nullopt;
    std::optional<int> year;
    std::optional<int> month;
    std::optional<int> day;
    // The separators' positions choose the layout; when neither fits, all three numbers stay empty
    // and the text is refused below.
    if (text[4] == '-' && text[7] == '-') {
        year = Number(text, 0, 4);
        month = Number(text, 5, 2);
        day = Number(text, 8, 2);
    } else if (text[2] == '.' && text[5] == '.') {
        day = Number(text, 0, 2);
        month = Number(text, 3, 2);
        year = Number(text, 6, 4);
    }
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1) return std::nullopt;
    const TDate date{*year, *month, *day};
    // Catches days the month lacks: 29.02.2023 is refused, 29.02.2024 passes.
    if (!ToChrono(date).ok()) return std::nullopt;
    return date;
}

std::string FormatDate(const TDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.Day, date.Month, date.Year);
    return text;
}

bool IsWorkingDay(const TDate& date) {
    const std::chrono::weekday weekday{std::chrono::sys_days{ToChrono(date)}};
    if (weekday == std::chrono::Saturday || weekday == std::chrono::Sunday) return false;
    return !IsFixedHoliday(date.Month, date.Day);
}

TDate NextWorkingDay(const TDate& date) {
    // The day count carries over month and year ends, and result follows it at each step. Friday 8
    // March 2024 is a holiday and a weekend follows, so the answer is 11 March.
    std::chrono::sys_days day{ToChrono(date)};
    TDate result = date;
    while (!IsWorkingDay(result)) {
        day += std::chrono::days{1};
        result = FromChrono(std::chrono::year_month_day{day});
    }
    return result;
}

TDate SZVMDeadline(int year, int month) {
    // The rule goes by the reporting month, not the month the deadline falls in: November 2016
    // still gets the 10th of December, while December 2016 gets 15 January 2017, a Sunday, moved
    // to the 16th.
    const bool before2017Rule = year < 2016 || (year == 2016 && month <= 11);
    const int nextYear = month == 12 ? year + 1 : year;
    const int nextMonth = month == 12 ? 1 : month + 1;
    return NextWorkingDay(TDate{nextYear, nextMonth, before2017Rule ? 10 : 15});
}

TDate RSVDeadline(int year, int quarter) {
    // The second month after the quarter's last month 3q.
    const int month = 3 * quarter + 2;
    // Quarter 4 gives month 14, which becomes February of the next year.
    return NextWorkingDay(month > 12 ? TDate{year + 1, month - 12, 20} : TDate{year, month, 20});
}

TDate PSVDeadline(int year, int month) {
    return NextWorkingDay(month == 12 ? TDate{year + 1, 1, 25} : TDate{year, month + 1, 25});
}

TDate RSV2017Deadline(int year, int quarter) {
    // For quarters 1 to 4 this is April, July, October or, as 13, January, so a 30th always
    // exists.
    const int month = 3 * quarter + 1;
    const int day = year >= 2023 ? 25 : 30;
    return NextWorkingDay(month > 12 ? TDate{year + 1, month - 12, day} : TDate{year, month, day});
}

}  // namespace tarvello::deadlines
