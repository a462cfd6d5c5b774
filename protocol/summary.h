// The summary the extra checks put at the top of the short protocol: per insurer the months
// reported, whether and why not the two latest were compared, the counts, and per quarter the
// SZV-M/RSV-1 discrepancies and headcounts; with the page's and the workbook's form of it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/fixlist.h"
#include "protocol/protwriter.h"
#include "protocol/warnings.h"

namespace tarvello::summary {

struct TMonthKey {
    int Year = 0;
    int Month = 0;
};

// One month of a quarter: people in the month's final SZV-M set against people with service
// in RSV-1. RSVCount means something only when the quarter has an RSV-1 file.
struct TMonthHeadcount {
    int Month = 0;  // 1..12; 0 for a month the comparison never recorded
    int SZVMCount = 0;
    std::int64_t RSVCount = 0;
};

struct TQuarterSummary {
    int Year = 0;
    int Quarter = 0;      // 1..4
    bool HasRSV = false;  // some RSV-1 file or calculation of the insurer acts on the quarter
    // The quarter's report is the calculation of contributions (РСВ, from 2017), not RSV-1.
    bool IsRSV2017 = false;
    int DiffCount = 0;  // people whose SZV-M presence differs from RSV-1 service in some month
    std::array<TMonthHeadcount, 3> Months{};
};

// One quarter whose РСВ was compared with the ПСВ of its months.
struct TPSVQuarterSummary {
    int Year = 0;
    int Quarter = 0;       // 1..4
    int DiffCount = 0;     // persons with a discrepancy in some month
    int CountsDiffer = 0;  // months whose list size and РСВ headcount differ
};

struct TStrakhSummary {
    std::string Name;
    std::string INN;
    int Anchor = 0;  // number of the insurer's section on the page (1, 2, ...)
    bool HasMonths = false;
    TMonthKey First;
    TMonthKey Last;
    std::vector<TMonthKey> Missing;  // between First and Last, ascending
    bool Compared = false;
    std::vector<std::string> Reasons;  // why not compared, windows-1251, in the order found
    int LastCount = 0;
    int Hired = 0;
    int Dismissed = 0;
    int Changed = 0;
    std::vector<TQuarterSummary> Quarters;        // ascending
    std::vector<TPSVQuarterSummary> PSVQuarters;  // ascending; none without ПСВ files
    // «Что исправить»: the reports missing from the folder ("РСВ-1 за 3 квартал 2016 г. в папке
    // нет", windows-1251) and the persons with a discrepancy, by name.
    std::vector<std::string> MissingReports;
    std::vector<fixlist::TFix> Fixes;
    std::vector<std::string> Warnings;  // windows-1251, each once
    std::vector<TNameDiff> NameDiffs;
};

struct TSummary {
    int UnreadCount = 0;
    // Calculations of contributions of insurers without SZV-M files: compared with nothing. The
    // line that counts them is written only when there are some.
    int UncomparedCalcCount = 0;
    std::vector<TStrakhSummary> Strakhs;  // in protocol order
};

// The id of an insurer's section on the page: "strakh<anchor>".
std::string AnchorId(int anchor);
// "<h2>Сводка</h2>" and what follows, for the page right after its header.
void WriteHtml(protwriter::TLineWriter& out, const TSummary& summary);
// The sheet «Сводка»: its heading rows frozen and an autofilter on the quarter table.
void WriteExcelSheet(protwriter::TLineWriter& out, const TSummary& summary);
// The style ids the sheet uses beyond the base and text styles; WriteExcelStyles declares them.
void WriteExcelStyles(protwriter::TLineWriter& out);

// Frozen heading rows of a table sheet: the part of its WorksheetOptions.
void WriteFrozenRows(protwriter::TLineWriter& out, int rows);
// An autofilter over rows first..last (1-based) and columns 1..columns of a sheet.
void WriteAutoFilter(protwriter::TLineWriter& out, int first, int last, int columns);

// Style of a cell that shows presence in the workbook with the extra checks: green text.
inline constexpr char PresentStyle[] = "s90";

}  // namespace tarvello::summary
