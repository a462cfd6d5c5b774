// The monthly personal data (ПСВ) against the quarterly РСВ: the effective data of an employer's
// months and quarters, the monthly lists and their chain, and the comparison of each quarter.
// Pure functions over records the readers filled; the results point into those records (and
// into the effective data they were built from), so they must not outlive them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "readers/psv2023.h"
#include "readers/rsv2017.h"
#include "text/heapuse.h"
#include "text/posindex.h"

namespace tarvello::psv {

// ---- Effective data -----------------------------------------------------------------------

// One record of the effective ПСВ of a month and the file it comes from.
struct TPSVEffectiveRec {
    const psv2023::TPSVFile* File = nullptr;
    const psv2023::TPSVPersonRec* Person = nullptr;
};

// The effective ПСВ of one employer (ИНН), year and month.
struct TPSVMonth {
    std::string Inn;
    int Year = 0;
    int Month = 0;
    std::vector<const psv2023::TPSVFile*> Files;  // in the order applied
    std::vector<TPSVEffectiveRec> Persons;        // in order of first entry
};

// One record of the effective section 3 of a quarter, with its sums per month of the quarter.
struct TRSVEffectiveRec {
    const rsv2017::TRSV2017File* Calc = nullptr;
    const rsv2017::TRSVPersonRec* Person = nullptr;
    std::array<bool, 3> HasRow{};       // a row for month 1, 2, 3 of the quarter, zero or not
    std::array<std::int64_t, 3> Sum{};  // the sum of the month's rows, in kopecks
};

// The effective section 3 of one employer (ИНН), year and quarter.
struct TRSVQuarter {
    std::string Inn;
    int Year = 0;
    int Quarter = 0;
    std::vector<const rsv2017::TRSV2017File*> Calcs;  // in the order applied
    std::vector<TRSVEffectiveRec> Persons;            // in order of first entry
    bool HasHeadcount = false;
    std::array<std::int64_t, 3> Headcount{};  // the latest calculation's that gives one
};

// The order files of one employer and period are applied in: ascending correction number, then
// document date, then file name.
bool PSVFileLess(const psv2023::TPSVFile& a, const psv2023::TPSVFile& b);
bool RSVCalcLess(const rsv2017::TRSV2017File& a, const rsv2017::TRSV2017File& b);

// For applying the files of one employer and period person by person, a slot per СНИЛС: room
// for a slot per person of all the files, the pages put in place at once for as many as the
// largest file holds (nearly always all of them), and the index beside the slots sized so.
template <class TFile, class TSlot>
void ReserveSlots(const std::vector<const TFile*>& files, std::vector<TSlot>& entries,
                  posindex::TPositionIndex& index) {
    std::size_t total = 0;
    std::size_t largest = 0;
    for (const TFile* file : files) {
        total += file->Persons.size();
        largest = std::max(largest, file->Persons.size());
    }
    entries.reserve(entries.size() + total);
    heapuse::PopulateTail(entries.data(), entries.size(), entries.size() + largest);
    index.Reserve(largest);
}

// The files of one employer, year and month (in any order) applied in that order; within a file
// the annulled records first, then the others in file order. An annulled record removes its
// СНИЛС (its sum is ignored); any other record replaces or adds its СНИЛС (the 11 digits).
TPSVMonth EffectivePSV(const std::vector<const psv2023::TPSVFile*>& files);
// The same rule over the calculations of one employer, year and quarter.
TRSVQuarter EffectiveRSV(const std::vector<const rsv2017::TRSV2017File*>& calcs);

// What one employer filed, made effective.
struct TEmployerData {
    std::string Inn;
    std::vector<TPSVMonth> Months;      // ascending year and month
    std::vector<TRSVQuarter> Quarters;  // ascending year and quarter
};

// Files of any employers and periods, grouped by employer ИНН (ascending) and made effective.
std::vector<TEmployerData> GroupByEmployer(const std::vector<const psv2023::TPSVFile*>& psv,
                                           const std::vector<const rsv2017::TRSV2017File*>& rsv);

// ---- Monthly lists and their chain --------------------------------------------------------

enum class TListSource {
    SZVM,  // the month's SZV-M files
    PSV,   // the month's effective ПСВ
    RSV,   // the persons with a row for the month in the quarter's effective section 3
};

// One person of a month's list; the texts are views into the records the list was made from.
struct TListPerson {
    std::string_view Snils;  // as written
    std::string_view Surname;
    std::string_view FirstName;
    std::string_view Patronymic;
    std::string_view Inn;  // may be empty
};

struct TMonthList {
    int Year = 0;
    int Month = 0;
    TListSource Source = TListSource::PSV;
    std::vector<TListPerson> Persons;
};

// The months of one employer that have a list, ascending: every month with a ПСВ, and from 2023
// the last month of a quarter without a ПСВ whose quarter has a РСВ (its effective section 3 stands
// for that month's ПСВ). The lists point into `data`.
std::vector<TMonthList> MonthLists(const TEmployerData& data);

struct TChangedPerson {
    TListPerson Before;
    TListPerson After;
};

// Two lists compared: who came, who left, whose data changed.
struct TChainStep {
    int FromYear = 0;
    int FromMonth = 0;
    int ToYear = 0;
    int ToMonth = 0;
    std::vector<TListPerson> Hired;       // in the later list only, in its order
    std::vector<TListPerson> Dismissed;   // in the earlier list only, in its order
    std::vector<TChangedPerson> Changed;  // in both with other data, in the later list's order
};

// Whether the same person (by СНИЛС) changed between two lists: exact, the name or the ИНН
// differs at all (SZV-M against SZV-M); otherwise the name differs ignoring letter case, or both
// ИНН are given and differ.
bool PersonChanged(const TListPerson& before, const TListPerson& after, bool exact);

// Persons are matched on the 11 СНИЛС digits. Between two SZV-M lists a person changed when the
// name or the ИНН differs at all; when either list comes from ПСВ or РСВ, when the name differs
// ignoring letter case, or both ИНН are given and differ.
TChainStep CompareLists(const TMonthList& earlier, const TMonthList& later);
// Every pair of consecutive calendar months that both have a list, in ascending order (lists
// ascending by month). The latest comparison is the last step when it ends with the last list.
std::vector<TChainStep> ChainMonths(const std::vector<TMonthList>& lists);

// ---- ПСВ against РСВ ----------------------------------------------------------------------

enum class TDiscrepancy : std::uint8_t {
    None,
    PSVOnly,  // in the ПСВ, no section 3 row for the month
    RSVOnly,  // a section 3 sum other than zero for the month, not in the ПСВ
    Sum,      // in both, with different sums
};

// One person in one month of the quarter.
struct TMonthCell {
    // The month's effective ПСВ record; null when the person is not in it or the month has none.
    const psv2023::TPSVPersonRec* PSV = nullptr;
    const psv2023::TPSVFile* PSVFile = nullptr;
    bool HasRSVRow = false;   // a section 3 row for the month, zero or not
    std::int64_t RSVSum = 0;  // the sum of those rows, in kopecks
    // Set only in months compared (with a ПСВ).
    TDiscrepancy Discrepancy = TDiscrepancy::None;
    bool InnDiffers = false;   // warning: both ИНН given and different
    bool NameDiffers = false;  // warning: the names differ ignoring letter case
};

// One person of the quarter: in a month's ПСВ or in the effective section 3.
struct TQuarterRow {
    // Shown for the person: the section 3 record, else the latest ПСВ record of the quarter.
    std::string_view Snils;
    std::string_view Surname;
    std::string_view FirstName;
    std::string_view Patronymic;
    std::string_view Inn;
    const rsv2017::TRSVPersonRec* RSV = nullptr;  // the effective section 3 record, if any
    const rsv2017::TRSV2017File* RSVCalc = nullptr;
    std::array<TMonthCell, 3> Months;

    bool HasDiscrepancy() const;
    bool HasWarning() const;
};

// The headcount of one month of the quarter: the size of the month's list against the РСВ's.
struct TMonthHeadcount {
    bool HasList = false;  // a ПСВ month, or the last month drawn from section 3
    TListSource Source = TListSource::PSV;
    int ListCount = 0;
    bool HasRSVCount = false;
    std::int64_t RSVCount = 0;  // "Кол{m}Посл3М" of the latest calculation, all tariffs

    bool Differs() const { return HasList && HasRSVCount && ListCount != RSVCount; }
};

// One quarter of an employer that has a РСВ, with the months that have a ПСВ compared.
struct TQuarterComparison {
    std::string Inn;
    int Year = 0;
    int Quarter = 0;
    const TRSVQuarter* RSV = nullptr;
    std::array<const TPSVMonth*, 3> PSV{};  // each month's effective ПСВ; null: not compared
    std::array<TMonthHeadcount, 3> Headcounts;
    std::vector<TQuarterRow> Rows;  // section 3 order, then the others in order of appearance

    int FirstMonth() const { return 3 * Quarter - 2; }
    std::size_t DiscrepancyCount() const;  // rows with a discrepancy
};

// One quarter's effective section 3 against the effective ПСВ of its months (null: no ПСВ).
TQuarterComparison CompareQuarter(const TRSVQuarter& rsv,
                                  const std::array<const TPSVMonth*, 3>& psv);
// One quarter of the employer (one of data.Quarters) against the ПСВ of its months in `data`.
TQuarterComparison CompareQuarterIn(const TEmployerData& data, const TRSVQuarter& quarter);
// Every quarter of the employer that has a РСВ, ascending. The results point into `data`.
std::vector<TQuarterComparison> CompareQuarters(const TEmployerData& data);

}  // namespace tarvello::psv
