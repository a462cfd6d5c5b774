// The monthly personal data (ПСВ, from 2023) in a run: each quarter's РСВ against the ПСВ of its
// months, recorded in the insurer's result and handed over to the short protocol.
#include <algorithm>
#include <unordered_map>
#include <utility>

#include "engine/zorvan.h"
#include "protocol/protwriter.h"
#include "text/cp1251.h"
#include "text/heapuse.h"
#include "text/stringfuncs.h"

namespace tarvello::zorvan {

namespace {

struct TTexts {
    std::string NameInPSV = cp1251::FromUtf8("ФИО в ПСВ за ");
    std::string InnInPSV = cp1251::FromUtf8("ИНН в ПСВ за ");
    std::string NoInn = cp1251::FromUtf8("не указан");
};

const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

}  // namespace

bool TPSVPersonResult::HasDiscrepancy() const {
    return std::any_of(Months.begin(), Months.end(), [](const TPSVMonthResult& m) {
        return m.Discrepancy != psv::TDiscrepancy::None;
    });
}

bool TPSVPersonResult::HasWarning() const {
    return std::any_of(Months.begin(), Months.end(),
                       [](const TPSVMonthResult& m) { return m.NameDiffers || m.InnDiffers; });
}

bool TZorvanApp::ComparesWithPSV(std::size_t d, const rsv2017::TRSV2017File& calc) const {
    return m_results[d].HasPSV && calc.Year >= psv2023::FirstYear;
}

void TZorvanApp::ComparePSV(std::size_t d) {
    TInsurerRun& insurer = m_insurers[d];
    if (!m_results[d].HasPSV) return;
    std::vector<const psv2023::TPSVFile*> psvFiles;
    for (const int i : insurer.PSVFileIdx) {
        psvFiles.push_back(m_files.PSV[static_cast<std::size_t>(i)].get());
    }
    std::vector<const rsv2017::TRSV2017File*> calcs;
    for (const int j : insurer.RSV2017FileIdx) {
        const rsv2017::TRSV2017File& calc = *m_files.RSV2017[static_cast<std::size_t>(j)];
        if (ComparesWithPSV(d, calc) && RSV2017PeriodProblem(calc).empty()) calcs.push_back(&calc);
    }
    std::vector<psv::TEmployerData> employers = psv::GroupByEmployer(psvFiles, calcs);
    if (employers.empty()) return;
    insurer.PSVData = std::move(employers.front());

    // Files and records by address: positions in the run's sorted lists.
    std::unordered_map<const void*, int> fileNo;
    for (const int i : insurer.PSVFileIdx)
        fileNo[m_files.PSV[static_cast<std::size_t>(i)].get()] = i;
    for (const int j : insurer.RSV2017FileIdx) {
        fileNo[m_files.RSV2017[static_cast<std::size_t>(j)].get()] = j;
    }
    // A quarter at a time: a comparison points at records and is let go once its result, which
    // is what the run keeps, is made.
    for (const psv::TRSVQuarter& rsvQuarter : insurer.PSVData.Quarters) {
        const psv::TQuarterComparison quarter = psv::CompareQuarterIn(insurer.PSVData, rsvQuarter);
        TPSVQuarterResult& result = m_results[d].PSVQuarters.emplace_back();
        result.Year = quarter.Year;
        result.Quarter = quarter.Quarter;
        for (const rsv2017::TRSV2017File* calc : quarter.RSV->Calcs) {
            result.RSVFiles.push_back(fileNo.at(calc));
        }
        for (std::size_t m = 0; m < 3; ++m) {
            if (quarter.PSV[m] == nullptr) continue;
            for (const psv2023::TPSVFile* file : quarter.PSV[m]->Files) {
                result.PSVFiles[m].push_back(fileNo.at(file));
            }
        }
        result.Headcounts = quarter.Headcounts;
        heapuse::ReserveToWrite(result.Persons, quarter.Rows.size());
        for (const psv::TQuarterRow& row : quarter.Rows) {
            TPSVPersonResult& person = result.Persons.emplace_back();
            if (row.RSV != nullptr) {
                person.RSVRecord = row.RSV;
                person.RSVFile = fileNo.at(row.RSVCalc);
            }
            for (std::size_t m = 0; m < 3; ++m) {
                const psv::TMonthCell& cell = row.Months[m];
                TPSVMonthResult& month = person.Months[m];
                if (cell.PSV != nullptr) {
                    // Without a section 3 record the latest ПСВ names the person.
                    person.LatestPSV = cell.PSV;
                    month.PSVRecord = cell.PSV;
                    month.PSVFile = fileNo.at(cell.PSVFile);
                }
                month.HasRSVRow = cell.HasRSVRow;
                month.RSVSum = cell.RSVSum;
                month.Discrepancy = cell.Discrepancy;
                month.NameDiffers = cell.NameDiffers;
                month.InnDiffers = cell.InnDiffers;
            }
            if (person.HasDiscrepancy()) ++result.DiffCount;
        }
    }
}

void TZorvanApp::BuildPSVMonths(std::size_t d) {
    TInsurerRun& insurer = m_insurers[d];
    const psv::TEmployerData& data = insurer.PSVData;
    if (data.Months.empty() && data.Quarters.empty()) return;
    std::unordered_map<const void*, int> fileNo;
    for (const int i : insurer.PSVFileIdx)
        fileNo[m_files.PSV[static_cast<std::size_t>(i)].get()] = i;
    for (const int j : insurer.RSV2017FileIdx) {
        fileNo[m_files.RSV2017[static_cast<std::size_t>(j)].get()] = j;
    }
    // One month's set from records of either kind, which it refers to by address. The effective
    // records are distinct by СНИЛС already: the set is built without its index, which a later
    // stage that searches it builds then.
    std::vector<TStrakhSotrListByPer> months;
    // A new month's set, with room (and pages in place) for its `count` records.
    const auto newMonth = [&](int year, int month, psv::TListSource source,
                              std::size_t count) -> TStrakhSotrListByPer& {
        TStrakhSotrListByPer& set = months.emplace_back();
        set.Year = year;
        set.Month = month;
        set.Source = source;
        set.ReleaseIndex();  // before Reserve, which then sizes no index
        set.Reserve(count);
        return set;
    };
    const auto addRow = [&](TStrakhSotrListByPer& month, const void* file, const auto& person) {
        month.AddDistinctRecord(fileNo.at(file) + 1, person);
    };
    for (const psv::TPSVMonth& source : data.Months) {
        TStrakhSotrListByPer& month =
            newMonth(source.Year, source.Month, psv::TListSource::PSV, source.Persons.size());
        for (const psv::TPSVEffectiveRec& rec : source.Persons)
            addRow(month, rec.File, *rec.Person);
    }
    const auto rowInLast = [](const psv::TRSVEffectiveRec& rec) { return rec.HasRow[2]; };
    for (const psv::TRSVQuarter& quarter : data.Quarters) {
        const int last = 3 * quarter.Quarter;
        const bool hasPSV = std::any_of(months.begin(), months.end(), [&](const auto& m) {
            return m.Year == quarter.Year && m.Month == last;
        });
        if (hasPSV || quarter.Year < psv2023::FirstYear) continue;
        const auto count = static_cast<std::size_t>(
            std::count_if(quarter.Persons.begin(), quarter.Persons.end(), rowInLast));
        TStrakhSotrListByPer& month = newMonth(quarter.Year, last, psv::TListSource::RSV, count);
        for (const psv::TRSVEffectiveRec& rec : quarter.Persons) {
            if (rowInLast(rec)) addRow(month, rec.Calc, *rec.Person);
        }
    }
    std::stable_sort(months.begin(), months.end(), [](const auto& a, const auto& b) {
        return std::pair(a.Year, a.Month) < std::pair(b.Year, b.Month);
    });
    // SZV-M months end with 2022, ПСВ ones begin with 2023: the sets stay ascending. A month
    // both name keeps its SZV-M set.
    for (TStrakhSotrListByPer& month : months) {
        const bool taken = std::any_of(
            insurer.Periods.begin(), insurer.Periods.end(),
            [&](const auto& p) { return p.Year == month.Year && p.Month == month.Month; });
        if (taken) continue;
        const bool after = insurer.Periods.empty() ||
                           std::pair(insurer.Periods.back().Year, insurer.Periods.back().Month) <
                               std::pair(month.Year, month.Month);
        if (!after) continue;
        insurer.Periods.push_back(std::move(month));
    }
    // The effective months and quarters have given the comparisons and the sets, which refer to
    // the records themselves: nothing reads them again.
    insurer.PSVData = psv::TEmployerData();
}

void TZorvanApp::HandOverPSVQuarters(std::size_t d) {
    const TTexts& texts = Texts();
    TInsurerResult& result = m_results[d];
    for (TPSVQuarterResult& quarter : result.PSVQuarters) {
        zorvrsvprot::TPSVRSVGroup group;
        group.Year = quarter.Year;
        group.Quarter = quarter.Quarter;
        for (const int j : quarter.RSVFiles) {
            group.RSVFileNames.push_back(m_files.RSV2017[static_cast<std::size_t>(j)]->FileName);
        }
        for (std::size_t m = 0; m < 3; ++m) {
            for (const int i : quarter.PSVFiles[m]) {
                group.PSVFileNames.push_back(m_files.PSV[static_cast<std::size_t>(i)]->FileName);
            }
            const psv::TMonthHeadcount& count = quarter.Headcounts[m];
            zorvrsvprot::TPSVHeadcount& shown = group.Headcounts[m];
            shown.HasList = count.HasList;
            shown.FromRSV = count.Source == psv::TListSource::RSV;
            shown.ListCount = count.ListCount;
            shown.HasRSVCount = count.HasRSVCount;
            shown.RSVCount = count.RSVCount;
            shown.Differs = count.Differs();
            group.Compared[m] = quarter.HasPSV(m);
        }
        heapuse::ReserveToWrite(group.Items, quarter.Persons.size());
        for (const TPSVPersonResult& person : quarter.Persons) {
            zorvrsvprot::TPSVRSVRow& row = group.Items.emplace_back();
            row.FIO =
                stringfuncs::JoinFIO(person.Surname(), person.FirstName(), person.Patronymic());
            row.SNILS = person.Snils();
            std::string warnings;
            for (std::size_t m = 0; m < 3; ++m) {
                const TPSVMonthResult& month = person.Months[m];
                const std::string& monthName =
                    protwriter::MonthName(3 * (quarter.Quarter - 1) + static_cast<int>(m) + 1);
                row.InPSV[m] = month.InPSV();
                if (row.InPSV[m]) row.PSVSum[m] = month.PSVSum();
                row.HasRSVRow[m] = month.HasRSVRow;
                if (month.HasRSVRow) row.RSVSum[m] = month.RSVSum;
                row.MonthDiffers[m] = month.Discrepancy != psv::TDiscrepancy::None;
                // Names and ИНН differ only where both records are there.
                const psv2023::TPSVPersonRec* record = month.PSVRecord;
                if (month.NameDiffers) {
                    if (!warnings.empty()) warnings += "; ";
                    warnings += texts.NameInPSV + monthName + ": ";
                    warnings += stringfuncs::TrimText(stringfuncs::JoinFIO(
                        record->Surname, record->FirstName, record->Patronymic));
                }
                if (month.InnDiffers) {
                    if (!warnings.empty()) warnings += "; ";
                    warnings += texts.InnInPSV + monthName + ": ";
                    warnings += record->Inn.empty() ? texts.NoInn : std::string_view(record->Inn);
                }
            }
            row.Warnings = warnings;
        }
        m_shortProt.AddPSVRSVGroup(result.Inn, std::move(group));
        // The rows show what the persons held; only the extra checks read the persons again.
        if (!ExtraChecks) quarter.Persons = std::vector<TPSVPersonResult>();
    }
}

}  // namespace tarvello::zorvan
