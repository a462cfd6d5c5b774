// The extra checks an accountant expects beside the reconciliation: check digits of СНИЛС and
// ИНН, deadlines of the reports, and the summary at the top of the short protocol.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "engine/checkdigits.h"
#include "engine/deadlines.h"
#include "engine/zorvan.h"
#include "protocol/codes.h"
#include "protocol/protwriter.h"
#include "protocol/summary.h"
#include "text/cp1251.h"
#include "text/stringfuncs.h"

namespace tarvello::zorvan {

namespace {

struct TTexts {
    std::string Employee = cp1251::FromUtf8("Сотрудник ");
    std::string WithSnils = cp1251::FromUtf8(" со СНИЛС ");
    std::string SnilsShape = cp1251::FromUtf8(": СНИЛС должен состоять из 11 цифр.");
    std::string SnilsDigits = cp1251::FromUtf8(": неверное контрольное число СНИЛС.");
    std::string InnPart = cp1251::FromUtf8(": ИНН ");
    std::string PersonInnShape = cp1251::FromUtf8(" должен состоять из 12 цифр.");
    std::string InnDigits = cp1251::FromUtf8(": неверные контрольные цифры ИНН ");
    std::string StrakhInn = cp1251::FromUtf8("ИНН страхователя ");
    std::string StrakhInnShape = cp1251::FromUtf8(" должен состоять из 10 или 12 цифр.");
    std::string StrakhInnDigits = cp1251::FromUtf8(": неверные контрольные цифры.");
    std::string SZVMFor = cp1251::FromUtf8("Исходные сведения СЗВ-М за ");
    std::string Year = cp1251::FromUtf8(" г.");
    std::string FilledOn = cp1251::FromUtf8(" заполнены ");
    std::string RSVFor = cp1251::FromUtf8("Исходные сведения РСВ-1 за ");
    std::string QuarterWord = cp1251::FromUtf8(" квартал ");
    std::string CompiledOn = cp1251::FromUtf8(" составлены ");
    std::string AfterDeadline = cp1251::FromUtf8(", позже срока представления ");
    std::string SZVMFine = cp1251::FromUtf8(
        ": возможен штраф 500 рублей за каждое застрахованное лицо, о котором поданы "
        "сведения.");
    std::string RSVFine = cp1251::FromUtf8(
        ": возможен штраф 5 % суммы взносов за последние три месяца периода за каждый полный "
        "или неполный месяц просрочки (не более 30 % и не менее 1000 рублей).");
    std::string InFile = cp1251::FromUtf8("в файле ");
    std::string RepeatsSnils = cp1251::FromUtf8(" повторяются СНИЛС");
    std::string RepeatsInn = cp1251::FromUtf8(" повторяются ИНН");
    std::string RepeatsBoth = cp1251::FromUtf8(" повторяются СНИЛС и ИНН");
    std::string FewMonths = cp1251::FromUtf8("сведения СЗВ-М менее чем за два месяца");
    std::string NoMonth = cp1251::FromUtf8("нет сведений СЗВ-М за ");
};

const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

// The warning on a person's СНИЛС and ИНН, or nothing when both are right.
void CheckPerson(std::vector<std::string>& msgs, std::string_view fio, std::string_view snils,
                 std::string_view inn) {
    const TTexts& texts = Texts();
    const std::string who =
        texts.Employee + std::string(fio) + texts.WithSnils + stringfuncs::FormatSnils(snils);
    switch (checkdigits::CheckSnils(snils)) {
        case checkdigits::TVerdict::WrongShape:
            msgs.push_back(who + texts.SnilsShape);
            break;
        case checkdigits::TVerdict::WrongDigits:
            msgs.push_back(who + texts.SnilsDigits);
            break;
        default:
            break;
    }
    if (inn.empty()) return;
    switch (checkdigits::CheckPersonInn(inn)) {
        case checkdigits::TVerdict::WrongShape:
            msgs.push_back(who + texts.InnPart + std::string(inn) + texts.PersonInnShape);
            break;
        case checkdigits::TVerdict::WrongDigits:
            msgs.push_back(who + texts.InnDigits + std::string(inn) + ".");
            break;
        default:
            break;
    }
}

void CheckStrakhInn(std::vector<std::string>& msgs, std::string_view inn) {
    const TTexts& texts = Texts();
    switch (checkdigits::CheckInsurerInn(inn)) {
        case checkdigits::TVerdict::WrongShape:
            msgs.push_back(texts.StrakhInn + std::string(inn) + texts.StrakhInnShape);
            break;
        case checkdigits::TVerdict::WrongDigits:
            msgs.push_back(texts.StrakhInn + std::string(inn) + texts.StrakhInnDigits);
            break;
        default:
            break;
    }
}

std::string MonthYear(int year, int month) {
    return protwriter::MonthText(month) + " " + std::to_string(year) + Texts().Year;
}

}  // namespace

void TZorvanApp::NoteNotCompared(int d, const std::function<std::string()>& reason) {
    if (!ExtraChecks) return;
    Insurers[static_cast<std::size_t>(d)].NotComparedWhy.push_back(reason());
}

void TZorvanApp::AddCheckDigitMsgs() {
    std::vector<std::string> msgs;
    for (std::size_t i = 0; i < SZVMFiles.size(); ++i) {
        const szvm::TSZVMFile& f = *SZVMFiles[i];
        msgs.clear();
        CheckStrakhInn(msgs, f.Inn);
        for (const szvm::TSZVMFileRec& r : f.Persons) {
            CheckPerson(msgs, stringfuncs::JoinFIO(r.Surname, r.FirstName, r.Patronymic), r.Snils,
                        r.Inn);
        }
        for (const std::string& msg : msgs)
            ShortProt.AddSZVMFileMsg(static_cast<int>(i), codes::Warning, msg);
    }
    for (std::size_t j = 0; j < RSV1Files.size(); ++j) {
        const rsv1_062016::TRSV1File& r = *RSV1Files[j];
        msgs.clear();
        CheckStrakhInn(msgs, r.Inn);
        for (const rsv1_062016::TRSVSotrRec& p : r.Persons) {
            CheckPerson(msgs, stringfuncs::JoinFIO(p.Surname, p.FirstName, p.Patronymic), p.Snils,
                        "");
        }
        for (const std::string& msg : msgs)
            ShortProt.AddRSV1FileMsg(static_cast<int>(j), codes::Warning, msg);
    }
}

void TZorvanApp::AddDeadlineMsgs() {
    const TTexts& texts = Texts();
    // Supplementary, cancelling and corrective files mend a report: they have no deadline of
    // their own.
    for (std::size_t i = 0; i < SZVMFiles.size(); ++i) {
        const szvm::TSZVMFile& f = *SZVMFiles[i];
        if (f.FormType != codes::SZVMInitial || !HasValidPeriod(f)) continue;
        const std::optional<deadlines::TDate> filled = deadlines::ParseDate(f.FillDate);
        if (!filled) continue;
        const deadlines::TDate deadline = deadlines::SZVMDeadline(f.Year, f.Month);
        if (*filled <= deadline) continue;
        ShortProt.AddSZVMFileMsg(static_cast<int>(i), codes::Warning,
                                 texts.SZVMFor + MonthYear(f.Year, f.Month) + texts.FilledOn +
                                     deadlines::FormatDate(*filled) + texts.AfterDeadline +
                                     deadlines::FormatDate(deadline) + texts.SZVMFine);
    }
    for (std::size_t j = 0; j < RSV1Files.size(); ++j) {
        const rsv1_062016::TRSV1File& r = *RSV1Files[j];
        if (RSVFormType(r.InfoType) != codes::RSVInitial) continue;
        const auto quarter = RSVQuarterActedOn(r);
        const std::optional<deadlines::TDate> compiled = deadlines::ParseDate(r.CompileDate);
        // A year the calendar cannot hold has no deadline to speak of.
        if (!quarter || !compiled || quarter->first < 1 || quarter->first > 9999) continue;
        const deadlines::TDate deadline = deadlines::RSVDeadline(quarter->first, quarter->second);
        if (*compiled <= deadline) continue;
        ShortProt.AddRSV1FileMsg(static_cast<int>(j), codes::Warning,
                                 texts.RSVFor + std::to_string(quarter->second) +
                                     texts.QuarterWord + std::to_string(quarter->first) +
                                     texts.Year + texts.CompiledOn +
                                     deadlines::FormatDate(*compiled) + texts.AfterDeadline +
                                     deadlines::FormatDate(deadline) + texts.RSVFine);
    }
}

void TZorvanApp::BuildSummary() {
    const TTexts& texts = Texts();
    summary::TSummary result;
    result.UnreadCount = static_cast<int>(UnreadFiles.size());
    for (const auto& calc : RSV2017Files) {
        if (ShortProt.FindStrakh(calc->Inn) < 0) ++result.UncomparedCalcCount;
    }
    int anchor = 0;
    for (const prot::TZorvanStrakhRec& block : ShortProt.Strakhs()) {
        summary::TStrakhSummary& s = result.Strakhs.emplace_back();
        s.Name = block.Name;
        s.INN = block.INN;
        s.Anchor = ++anchor;
        s.Compared = block.Compared;
        s.LastCount = block.LastCount;
        s.Hired = static_cast<int>(block.Hired.size());
        s.Dismissed = static_cast<int>(block.Dismissed.size());
        s.Changed = static_cast<int>(block.Changed.size());
        const int d = FindInsurer(block.INN);
        if (d < 0) continue;
        const TSZVMStrakhData& insurer = Insurers[static_cast<std::size_t>(d)];

        // The months of the files, whether or not the sets were built.
        std::set<std::pair<int, int>> months;
        for (const int i : insurer.SZVMFileIdx) {
            const szvm::TSZVMFile& f = *SZVMFiles[static_cast<std::size_t>(i)];
            if (HasValidPeriod(f)) months.emplace(f.Year, f.Month);
        }
        if (!months.empty()) {
            s.HasMonths = true;
            s.First = {months.begin()->first, months.begin()->second};
            s.Last = {months.rbegin()->first, months.rbegin()->second};
            for (int y = s.First.Year, m = s.First.Month;
                 std::tie(y, m) < std::tie(s.Last.Year, s.Last.Month);) {
                if (!months.contains({y, m})) s.Missing.push_back({y, m});
                if (++m > 12) {
                    m = 1;
                    ++y;
                }
            }
        }

        if (!s.Compared) {
            if (insurer.HasDuplicates) {
                for (const int i : insurer.SZVMFileIdx) {
                    const szvm::TSZVMFile& f = *SZVMFiles[static_cast<std::size_t>(i)];
                    const bool snils = !f.DblSnils.empty();
                    const bool inn = !f.DblInn.empty();
                    if (!snils && !inn) continue;
                    s.Reasons.push_back(texts.InFile + f.FileName +
                                        (snils && inn ? texts.RepeatsBoth
                                         : snils      ? texts.RepeatsSnils
                                                      : texts.RepeatsInn));
                }
            } else {
                s.Reasons = insurer.NotComparedWhy;
                const std::size_t n = insurer.Periods.size();
                if (n <= 1) {
                    s.Reasons.push_back(texts.FewMonths);
                } else {
                    const TStrakhSotrListByPer& last = insurer.Periods[n - 1];
                    const int year = last.Month == 1 ? last.Year - 1 : last.Year;
                    const int month = last.Month == 1 ? 12 : last.Month - 1;
                    const TStrakhSotrListByPer& prev = insurer.Periods[n - 2];
                    if (prev.Year != year || prev.Month != month) {
                        s.Reasons.push_back(texts.NoMonth + MonthYear(year, month));
                    }
                }
            }
        }

        std::set<std::pair<int, int>> withRSV;
        for (const int j : insurer.RSV1FileIdx) {
            if (const auto q = RSVQuarterActedOn(*RSV1Files[static_cast<std::size_t>(j)]))
                withRSV.insert(*q);
        }
        for (const TRSVSZVZorvRec& quarter : insurer.Quarters) {
            summary::TQuarterSummary& q = s.Quarters.emplace_back();
            q.Year = quarter.Year;
            q.Quarter = quarter.Quarter;
            q.HasRSV = withRSV.contains({quarter.Year, quarter.Quarter}) || quarter.HasRSV2017;
            // From 2017 a quarter's report is the calculation, unless RSV-1 files claim it.
            q.IsRSV2017 =
                quarter.HasRSV2017 ||
                (quarter.Year >= 2017 && !withRSV.contains({quarter.Year, quarter.Quarter}));
            for (std::size_t m = 0; m < 3; ++m) {
                summary::TMonthHeadcount& count = q.Months[m];
                count.Month = 3 * (quarter.Quarter - 1) + static_cast<int>(m) + 1;
                for (const TStrakhSotrListByPer& period : insurer.Periods) {
                    if (period.Year == quarter.Year && period.Month == count.Month) {
                        count.SZVMCount = static_cast<int>(period.Count());
                    }
                }
            }
            // The discrepancies as the comparison rows show them, for RSV-1 and calculations alike.
            const int group = block.FindSZVRSVGroup(quarter.Year, quarter.Quarter);
            if (group >= 0) {
                for (const zorvrsvprot::TSZVRSVDiff& row :
                     block.SZVRSVGroups[static_cast<std::size_t>(group)].Items) {
                    if (row.Differs.value_or(row.InSZVM != row.InRSV)) ++q.DiffCount;
                }
            }
            for (std::size_t m = 0; m < 3; ++m) {
                if (quarter.HasRSV2017) {
                    // The headcount the calculation states, else its people paid for the month.
                    if (quarter.HasRSVCount) {
                        q.Months[m].RSVCount = quarter.RSVCount[m];
                        continue;
                    }
                    for (const TRSVSZVZorvSotrRec& person : quarter.Persons()) {
                        if (person.InRSV2017 && person.PaidRSV2017[m]) ++q.Months[m].RSVCount;
                    }
                    continue;
                }
                for (const TRSVSZVZorvSotrRec& person : quarter.Persons()) {
                    if (person.InRSV[m]) ++q.Months[m].RSVCount;
                }
            }
        }
        std::sort(s.Quarters.begin(), s.Quarters.end(), [](const auto& a, const auto& b) {
            return std::tie(a.Year, a.Quarter) < std::tie(b.Year, b.Quarter);
        });
    }
    ShortProt.SetSummary(std::move(result));
}

}  // namespace tarvello::zorvan
