// «Что исправить»: with the extra checks, per insurer the reports missing from the folder and the
// persons with a discrepancy, each with what is wrong and what to do; the first part of the page
// and a sheet of the workbooks.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "protocol/protwriter.h"

namespace tarvello::summary {
struct TSummary;
}

namespace tarvello::fixlist {

// One person's discrepancy of one kind in one quarter, windows-1251.
struct TFix {
    std::string FIO;
    std::string Snils;  // formatted
    // What is wrong and what to do: "нет в РСВ-1 за август 2016 г.: исправьте расчёт или
    // отмените строку СЗВ-М".
    std::string Text;
    std::string Where;  // the files and rows: "ПФР_alfa_2016-08.xml, строка 3"
    int Year = 0;       // the quarter, for the order of one person's lines
    int Quarter = 0;
};

// The columns of the workbook sheet, and its rows: the missing reports of each insurer, then its
// persons (insurers in summary order).
inline constexpr std::size_t Columns = 7;
using TRow = std::array<std::string, Columns>;
const TRow& Headings();
std::vector<TRow> Rows(const summary::TSummary& summary);
// The sheet's name and heading: "Что исправить".
const std::string& Heading();
// The sheet's first line when there is nothing to fix.
const std::string& NothingText();

// "<h2>Что исправить</h2>" and the list, for the page.
void WriteHtml(protwriter::TLineWriter& out, const summary::TSummary& summary);
// The sheet «Что исправить» of the Excel 2003 workbook: heading row frozen, rows filtered.
void WriteExcelSheet(protwriter::TLineWriter& out, const summary::TSummary& summary);

}  // namespace tarvello::fixlist
