// With the extra checks, what the accountant has to fix: the reports missing from the folder, and
// per person of the compared months each discrepancy with its action. A month without its SZV-M
// is a missing report, not a discrepancy of everyone paid in it.
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/zorvan.h"
#include "protocol/protwriter.h"
#include "text/cp1251.h"
#include "text/stringfuncs.h"

namespace tarvello::zorvan {

namespace {

// Turns the comparison results of one insurer into lists of work for the accountant, with the
// cp1251 phrases below as building blocks. CompareUnblockedQuarters rebuilds the insurer's periods
// and quarters without the blocked ones. NoteQuarterFixes then goes through one compared quarter
// and NotePSVFixes through the quarters compared with ПСВ, and both append to the same Fixes list
// in m_results. NoteMissingReports fills MissingMonths and MissingReports from the Quarters and
// PSVQuarters of that result, so both must be filled before it is called.
struct TTexts {
    std::string Year = cp1251::FromUtf8(" г.");
    std::string For = cp1251::FromUtf8(" за ");
    std::string QuarterWord = cp1251::FromUtf8(" квартал ");
    std::string NotInFolder = cp1251::FromUtf8(" в папке нет");
    std::string SZVM = cp1251::FromUtf8("СЗВ-М");
    std::string RSV1 = cp1251::FromUtf8("РСВ-1");
    std::string RSV2017 = cp1251::FromUtf8("РСВ");
    std::string PSV = cp1251::FromUtf8("ПСВ");
    std::string NotIn = cp1251::FromUtf8("нет в ");
    std::string FixCalc = cp1251::FromUtf8(": исправьте расчёт или отмените строку СЗВ-М");
    std::string Supplement = cp1251::FromUtf8(": нужна дополняющая СЗВ-М");
    std::string Twice = cp1251::FromUtf8(
        "СНИЛС дважды в расчёте РСВ: исправьте расчёт, оставив одну запись о сотруднике");
    std::string NotInSection3 = cp1251::FromUtf8("нет в разделе 3 РСВ за ");
    std::string FixCalcOrPSV = cp1251::FromUtf8(": исправьте расчёт или ПСВ");
    std::string CorrectPSV = cp1251::FromUtf8(": нужна корректирующая ПСВ");
    std::string SumsDiffer = cp1251::FromUtf8("разные суммы выплат в ПСВ и РСВ за ");
    std::string PSVSum = cp1251::FromUtf8(" (ПСВ ");
    std::string RSVSum = cp1251::FromUtf8(", РСВ ");
    std::string FixPSVOrCalc = cp1251::FromUtf8("): исправьте ПСВ или расчёт");
    std::string Number = cp1251::FromUtf8(", № ");
};

// The conversion to cp1251 runs once, at the first call. The object lives until the program ends,
// so callers may keep the reference.
const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

using TMonthKey = std::pair<int, int>;  // year, month

// SZV-M was filed for April 2016 to December 2022.
bool SZVMWasFiled(int year, int month) {
    // Pairs compare by year first and by month only within the same year: March 2016 is out, April
    // 2016 is in, and January 2017 is in although 1 is less than 4.
    return std::make_pair(year, month) >= TMonthKey{2016, 4} &&
           std::make_pair(year, month) <= TMonthKey{2022, 12};
}

std::string MonthYear(int year, int month) {
    return protwriter::MonthText(month) + " " + std::to_string(year) + Texts().Year;
}

// "июль, август 2016 г." for the months (slots 0..2) of a quarter.
std::string MonthsText(int year, int quarter, const std::vector<std::size_t>& slots) {
    std::string text;
    for (const std::size_t m : slots) {
        if (!text.empty()) text += ", ";
        // Slots count from 0 and months from 1: quarter 3 with slot 1 gives 3 * 2 + 1 + 1 = 8,
        // August.
        text += protwriter::MonthText(3 * (quarter - 1) + static_cast<int>(m) + 1);
    }
    return text + " " + std::to_string(year) + Texts().Year;
}

// "file, № row; ...", each reference once.
template <typename TName>
void AddWhere(std::string& where, const TPresenceRef& ref, TName nameOf) {
    // nameOf turns the file number of the reference into a file name, so one function serves both
    // the SZV-M and the quarterly reports.
    const std::string text = nameOf(ref.FileNo) + Texts().Number + std::to_string(ref.RowNo);
    if (where.find(text) != std::string::npos) return;
    if (!where.empty()) where += "; ";
    where += text;
}

}  // namespace

// Works by narrowing the insurer's own SZVMFileIdx for the time of the rebuild and putting it back
// afterwards. Blocking goes by whole quarters: a repeat in the file for May 2020 takes April and
// June 2020 out of the comparison too.
void TZorvanApp::CompareUnblockedQuarters(std::size_t d) {
    TInsurerRun& insurer = m_insurers[d];
    // The quarters of the files that repeat a СНИЛС or an ИНН are not compared; the files of
    // the other quarters are replayed as usual.
    std::set<TMonthKey> blocked;  // year, quarter
    for (const int i : insurer.SZVMFileIdx) {
        const szvm::TSZVMFile& f = *m_files.SZVM[static_cast<std::size_t>(i)];
        // The period is checked first because the quarter is derived from the month; a file with
        // an invalid period blocks nothing.
        if (HasValidPeriod(f) && (!f.DblSnils.empty() || !f.DblInn.empty()))
            blocked.emplace(f.Year, stringfuncs::QuarterOfMonth(f.Month));
    }
    std::vector<int> all = insurer.SZVMFileIdx;
    insurer.SZVMFileIdx.clear();
    for (const int i : all) {
        const szvm::TSZVMFile& f = *m_files.SZVM[static_cast<std::size_t>(i)];
        // A file with an invalid period belongs to no quarter, so it stays in the list.
        if (!HasValidPeriod(f) || !blocked.contains({f.Year, stringfuncs::QuarterOfMonth(f.Month)}))
            insurer.SZVMFileIdx.push_back(i);
    }
    BuildPeriods(d);
    CollectRSV(d);
    CollectRSV2017(d);
    // The full list returns only after the three calls above. NoteMissingReports reads this same
    // list, and without the blocked files it would report their months as missing.
    insurer.SZVMFileIdx = std::move(all);
    // Only the SZV-M list was filtered, not the quarterly reports, so blocked quarters are also
    // removed from the result by their key.
    std::erase_if(insurer.Quarters, [&](const TRSVSZVZorvRec& quarter) {
        return blocked.contains({quarter.Year, quarter.Quarter});
    });
}

// Returns the number of persons with a discrepancy, not of fixes: somebody with both kinds of
// mismatch gets two fixes but counts once. rows must follow the order of quarter.Persons(), since
// both are read with the same index.
int TZorvanApp::NoteQuarterFixes(std::size_t d, const TRSVSZVZorvRec& quarter,
                                 std::vector<zorvrsvprot::TSZVRSVDiff>& rows) {
    const TTexts& texts = Texts();
    const bool rsv2017 = quarter.HasRSV2017;
    // A quarter without its quarterly report is one missing report, not a discrepancy each.
    if (!rsv2017 && quarter.RSV1FileIdx.empty()) return 0;
    // Slot m is true when the insurer has an SZV-M period for that month of the quarter, so a file
    // for May sets slot 1. Months left false are skipped for every person below.
    std::array<bool, 3> hasSZVM{};
    for (const TStrakhSotrListByPer& period : m_insurers[d].Periods) {
        if (period.Source == psv::TListSource::SZVM && period.Year == quarter.Year &&
            stringfuncs::QuarterOfMonth(period.Month) == quarter.Quarter) {
            hasSZVM[static_cast<std::size_t>(stringfuncs::MonthInQuarter(period.Month) - 1)] = true;
        }
    }
    // File numbers in the references start at 1 and the file lists at 0, hence the subtraction
    // here and in rsvName.
    const auto szvmName = [this](int fileNo) {
        return m_files.SZVM[static_cast<std::size_t>(fileNo - 1)]->FileName;
    };
    const auto rsvName = [this, rsv2017](int fileNo) {
        const auto at = static_cast<std::size_t>(fileNo - 1);
        return rsv2017 ? m_files.RSV2017[at]->FileName : m_files.RSV1[at]->FileName;
    };
    TInsurerResult& result = m_results[d];
    const std::string& report = rsv2017 ? texts.RSV2017 : texts.RSV1;
    int count = 0;
    const std::vector<TRSVSZVZorvSotrRec>& persons = quarter.Persons();
    for (std::size_t k = 0; k < persons.size() && k < rows.size(); ++k) {
        const TRSVSZVZorvSotrRec& person = persons[k];
        const auto fix = [&](std::string text, std::string where) {
            // The reference is used only inside this call, because the next emplace_back may move
            // the elements of Fixes.
            fixlist::TFix& added = result.Fixes.emplace_back();
            added.FIO = rows[k].FIO;
            added.Snils = stringfuncs::FormatSnils(person.Snils);
            added.Text = std::move(text);
            added.Where = std::move(where);
            added.Year = quarter.Year;
            added.Quarter = quarter.Quarter;
        };
        // With two records in the calculation the months are not compared. The fix names both
        // places, the person counts once, and Differs keeps the value it had.
        if (rsv2017 && person.RSV2017Repeat) {
            std::string where;
            AddWhere(where, *person.RSV2017Repeat, rsvName);
            AddWhere(where, person.RSV2017Ref, rsvName);
            fix(texts.Twice, where);
            ++count;
            continue;
        }
        std::vector<std::size_t> notInRSV;
        std::vector<std::size_t> notInSZVM;
        std::string szvmWhere;
        std::string rsvWhere;
        for (std::size_t m = 0; m < 3; ++m) {
            if (!hasSZVM[m]) continue;
            // From RSV2017 presence is one flag for the whole quarter and payment a flag per
            // month; from RSV1 both are the same monthly flag. Someone in the calculation, paid
            // only in April but listed in SZV-M for April and May, is therefore no discrepancy:
            // May needs presence only.
            const bool inRSV = rsv2017 ? person.InRSV2017 : person.InRSV[m];
            const bool paid = rsv2017 ? person.PaidRSV2017[m] : person.InRSV[m];
            if (person.InSZVM[m] && !inRSV) {
                notInRSV.push_back(m);
                for (const TPresenceRef& ref : person.SZVMRefs[m])
                    AddWhere(szvmWhere, ref, szvmName);
            } else if (paid && !person.InSZVM[m]) {
                notInSZVM.push_back(m);
                if (rsv2017) {
                    AddWhere(rsvWhere, person.RSV2017Ref, rsvName);
                } else {
                    for (const TPresenceRef& ref : person.RSVRefs[m])
                        AddWhere(rsvWhere, ref, rsvName);
                }
            }
        }
        // Months of one kind are gathered into a single fix, so a person gets at most two here,
        // one for each direction.
        if (!notInRSV.empty()) {
            fix(texts.NotIn + report + texts.For +
                    MonthsText(quarter.Year, quarter.Quarter, notInRSV) + texts.FixCalc,
                szvmWhere);
        }
        if (!notInSZVM.empty()) {
            fix(texts.NotIn + texts.SZVM + texts.For +
                    MonthsText(quarter.Year, quarter.Quarter, notInSZVM) + texts.Supplement,
                rsvWhere);
        }
        const bool differs = !notInRSV.empty() || !notInSZVM.empty();
        rows[k].Differs = differs;
        if (differs) ++count;
    }
    return count;
}

// Both output lists are cleared before they are filled, so a repeated call replaces them, whereas
// the fixes are appended.
void TZorvanApp::NoteMissingReports(std::size_t d) {
    const TTexts& texts = Texts();
    TInsurerResult& result = m_results[d];
    std::set<TMonthKey> szvm;
    for (const int i : m_insurers[d].SZVMFileIdx) {
        const szvm::TSZVMFile& f = *m_files.SZVM[static_cast<std::size_t>(i)];
        if (HasValidPeriod(f)) szvm.emplace(f.Year, f.Month);
    }
    // The months between the first and the last one reported, and those of the quarters
    // compared with a quarterly report.
    std::set<TMonthKey> missing;
    if (!szvm.empty()) {
        // Walks month by month up to, but not including, the last one. With November 2019 and
        // February 2020 reported, it adds December 2019 and January 2020; after December the key
        // moves to January of the next year. A single reported month gives no gaps.
        for (TMonthKey key = *szvm.begin(); key < *szvm.rbegin();) {
            if (!szvm.contains(key)) missing.insert(key);
            if (++key.second > 12) key = {key.first + 1, 1};
        }
    }
    // Reports missing, in the order of their periods: (year, month, line).
    std::vector<std::tuple<int, int, std::string>> lines;
    std::set<TMonthKey> quarterly;  // quarters with a quarterly report
    for (const TQuarterResult& quarter : result.Quarters) {
        if (quarter.Against == TQuarterSource::SZVMOnly) {
            const bool rsv2017 = quarter.Year >= 2017;
            // The line is dated by the quarter's last month, so quarter 3 sorts as month 9.
            lines.emplace_back(quarter.Year, 3 * quarter.Quarter,
                               (rsv2017 ? texts.RSV2017 : texts.RSV1) + texts.For +
                                   std::to_string(quarter.Quarter) + texts.QuarterWord +
                                   std::to_string(quarter.Year) + texts.Year + texts.NotInFolder);
            continue;
        }
        quarterly.emplace(quarter.Year, quarter.Quarter);
        for (int m = 1; m <= 3; ++m) {
            const TMonthKey key{quarter.Year, 3 * (quarter.Quarter - 1) + m};
            // This also reaches months before the first or after the last one reported. The set
            // keeps a month found by both ways only once.
            if (SZVMWasFiled(key.first, key.second) && !szvm.contains(key)) missing.insert(key);
        }
    }
    result.MissingMonths.clear();
    for (const auto& [year, month] : missing) {
        result.MissingMonths.push_back({year, month});
        lines.emplace_back(year, month,
                           texts.SZVM + texts.For + MonthYear(year, month) + texts.NotInFolder);
    }
    // ПСВ: the first two months of a quarter compared with its РСВ (the last one is in the РСВ),
    // and the quarters of ПСВ months without a РСВ.
    std::set<TMonthKey> psvQuarters;
    for (const TPSVQuarterResult& quarter : result.PSVQuarters) {
        psvQuarters.emplace(quarter.Year, quarter.Quarter);
        for (std::size_t m = 0; m < 2; ++m) {
            if (quarter.HasPSV(m)) continue;
            const int month = 3 * (quarter.Quarter - 1) + static_cast<int>(m) + 1;
            lines.emplace_back(
                quarter.Year, month,
                texts.PSV + texts.For + MonthYear(quarter.Year, month) + texts.NotInFolder);
        }
    }
    std::set<TMonthKey> psvWithoutRSV;
    // A ПСВ quarter counts as lacking its РСВ only if neither comparison had one for it. The set
    // gives one line for a quarter even when it has several ПСВ files.
    for (const int i : m_insurers[d].PSVFileIdx) {
        const psv2023::TPSVFile& f = *m_files.PSV[static_cast<std::size_t>(i)];
        // A month outside 1 to 12 has no quarter to look up.
        if (f.Month < 1 || f.Month > 12) continue;
        const TMonthKey quarter{f.Year, stringfuncs::QuarterOfMonth(f.Month)};
        if (!psvQuarters.contains(quarter) && !quarterly.contains(quarter))
            psvWithoutRSV.insert(quarter);
    }
    for (const auto& [year, quarter] : psvWithoutRSV) {
        lines.emplace_back(year, 3 * quarter,
                           texts.RSV2017 + texts.For + std::to_string(quarter) + texts.QuarterWord +
                               std::to_string(year) + texts.Year + texts.NotInFolder);
    }
    // Only year and month are compared, and the stable sort keeps the order of insertion for equal
    // periods: a missing quarterly report for quarter 3 comes before a missing SZV-M for
    // September.
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    result.MissingReports.clear();
    for (auto& line : lines) result.MissingReports.push_back(std::move(std::get<2>(line)));
}

// Adds one fix per person and month with a discrepancy, not one per person, since each month has
// its own text and sums.
void TZorvanApp::NotePSVFixes(std::size_t d) {
    const TTexts& texts = Texts();
    TInsurerResult& result = m_results[d];
    // The file numbers here are indexes from 0, unlike those in NoteQuarterFixes, and a negative
    // one means no file; the checks before the calls keep it out.
    const auto psvName = [this](int file) {
        return m_files.PSV[static_cast<std::size_t>(file)]->FileName;
    };
    const auto rsvName = [this](int file) {
        return m_files.RSV2017[static_cast<std::size_t>(file)]->FileName;
    };
    for (const TPSVQuarterResult& quarter : result.PSVQuarters) {
        for (const TPSVPersonResult& person : quarter.Persons) {
            if (!person.HasDiscrepancy()) continue;
            for (std::size_t m = 0; m < 3; ++m) {
                const TPSVMonthResult& month = person.Months[m];
                if (month.Discrepancy == psv::TDiscrepancy::None) continue;
                const std::string monthText =
                    MonthYear(quarter.Year, 3 * (quarter.Quarter - 1) + static_cast<int>(m) + 1);
                std::string where;
                // Each side is named only if it has a record for the month. When both do, ПСВ
                // comes first and "; " separates them.
                if (month.InPSV() && month.PSVFile >= 0) {
                    where =
                        psvName(month.PSVFile) + texts.Number + std::to_string(month.PSVNumber());
                }
                if (month.HasRSVRow && person.RSVFile >= 0) {
                    if (!where.empty()) where += "; ";
                    where +=
                        rsvName(person.RSVFile) + texts.Number + std::to_string(person.RSVNumber());
                }
                fixlist::TFix& fix = result.Fixes.emplace_back();
                fix.FIO =
                    stringfuncs::JoinFIO(person.Surname(), person.FirstName(), person.Patronymic());
                fix.Snils = person.Snils();
                fix.Year = quarter.Year;
                fix.Quarter = quarter.Quarter;
                fix.Where = std::move(where);
                switch (month.Discrepancy) {
                    case psv::TDiscrepancy::PSVOnly:
                        fix.Text = texts.NotInSection3 + monthText + texts.FixCalcOrPSV;
                        break;
                    case psv::TDiscrepancy::RSVOnly:
                        fix.Text =
                            texts.NotIn + texts.PSV + texts.For + monthText + texts.CorrectPSV;
                        break;
                    // What remains is a record on both sides with different sums, so the text
                    // quotes both.
                    default:
                        fix.Text = texts.SumsDiffer + monthText + texts.PSVSum +
                                   stringfuncs::FormatSum(month.PSVSum()) + texts.RSVSum +
                                   stringfuncs::FormatSum(month.RSVSum) + texts.FixPSVOrCalc;
                        break;
                }
            }
        }
    }
}

}  // namespace tarvello::zorvan
