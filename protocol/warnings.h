// The warnings the extra checks gather per insurer, once each, and how the summary writes them:
// a part of the page under «Предупреждения» and a sheet of the workbook.
#pragma once

#include <string>
#include <vector>

#include "protocol/protwriter.h"

namespace tarvello::summary {

struct TSummary;
struct TStrakhSummary;

// A person whom an insurer's quarterly report names otherwise than its SZV-M; texts
// windows-1251.
struct TNameDiff {
    std::string Snils;     // as the quarterly report writes it
    std::string SZVMName;  // surname, name and patronymic in the SZV-M of the quarter
    std::string RSVName;   // the same in the quarterly report
    bool RSV2017 = false;  // the report is the calculation of contributions (РСВ), not RSV-1
};

// The warning on one name difference (windows-1251): "Сотрудник со СНИЛС s: ФИО в СЗВ-М «a», в
// РСВ «b» (латиницей).", the note after a spelling with Latin letters.
std::string NameDiffText(const TNameDiff& diff);
// The warnings of one insurer, not encoded: its texts, then its name differences.
std::vector<std::string> WarningTexts(const TStrakhSummary& s);
// Warnings of the whole summary: the texts and name differences of all insurers.
int WarningCount(const TSummary& summary);

// "<h3>Предупреждения</h3>", the count and each insurer's warnings; nothing without any. A long
// list is folded behind <details> so that the page opens at once.
void WriteHtmlWarnings(protwriter::TLineWriter& out, const TSummary& summary);
// The sheet «Предупреждения» (insurer, ИНН, warning), a filter on it; nothing without warnings.
void WriteExcelWarningsSheet(protwriter::TLineWriter& out, const TSummary& summary);

}  // namespace tarvello::summary
