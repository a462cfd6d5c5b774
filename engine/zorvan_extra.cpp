// The extra checks an accountant expects beside the reconciliation: check digits of СНИЛС and
// ИНН, deadlines of the reports, and the summary at the top of the short protocol.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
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

// Turns the loaded reports and the results of their comparison into warnings and into the data of
// the summary. AddCheckDigitMsgs and AddDeadlineMsgs walk the file lists of m_files, build their
// messages from one shared set of CP1251 phrases and hand them to a TWarningSink, which stores
// them in the insurer's entry of m_results or sends them back to be attached to the file in
// m_shortProt. BuildSummary completes the same results, copies them insurer by insurer and passes
// the whole to m_shortProt. A warning added to m_results after that copy would not reach the
// summary.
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
    std::string PSVFor = cp1251::FromUtf8("Первичные сведения ПСВ за ");
    std::string Dated = cp1251::FromUtf8(" датированы ");
    std::string RSV2017For = cp1251::FromUtf8("Первичный расчёт РСВ за ");
    std::string RSV2017Dated = cp1251::FromUtf8(" датирован ");
    std::string SZVMFine = cp1251::FromUtf8(
        ": возможен штраф 500 рублей за каждое застрахованное лицо, о котором поданы "
        "сведения.");
    std::string RSVFine = cp1251::FromUtf8(
        ": возможен штраф 5 % суммы взносов за последние три месяца периода за каждый полный "
        "или неполный месяц просрочки (не более 30 % и не менее 1000 рублей).");
};

// The phrases are converted from UTF-8 once, at the first call, and shared from then on. The
// returned reference stays valid until the program ends.
const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

// The warning on a person's СНИЛС and ИНН, or nothing when both are right. The СНИЛС is checked
// as given and named as the file writes it (shown), so that the fault can be found there.
void CheckPerson(std::vector<std::string>& msgs, std::string_view fio, std::string_view snils,
                 std::string_view shown, std::string_view inn) {
    const TTexts& texts = Texts();
    // Both checks begin their messages with this text. It holds the name and the СНИЛС as shown,
    // so the same fault under two spellings of a name gives two different texts, and TWarningSink
    // keeps both.
    const std::string who =
        texts.Employee + std::string(fio) + texts.WithSnils + std::string(shown);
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
    // An ИНН left out is no fault. Callers whose report gives none pass "" and get only the check
    // of the СНИЛС.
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

// An SZV-M СНИЛС as its file wrote it: the reader keeps the printed form as its 11 digits.
std::string WrittenSZVMSnils(std::string_view snils) {
    // The length is tested first because all_of is true for an empty range. Anything but exactly
    // 11 ASCII digits, such as a number of 10 digits or one with a letter, is returned unchanged,
    // so the message quotes the faulty value as it was read.
    const bool digits = snils.size() == 11 && std::all_of(snils.begin(), snils.end(), [](char c) {
                            return c >= '0' && c <= '9';
                        });
    return digits ? stringfuncs::FormatSnils(snils) : std::string(snils);
}

// The insurer's number may have 10 or 12 digits, so it has its own check and wording. Unlike a
// person's ИНН, an empty one is not passed over here but goes to CheckInsurerInn like any other
// value.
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

// Gathers the warnings of the extra checks in the insurers' results, each text once per
// insurer: a person reported every month is warned of once, not once per file.
class TWarningSink {
public:
    // Keeps a reference to results and one set of texts for each entry, matched by index, so the
    // vector must outlive the sink and keep its size and order meanwhile. The sets start with the
    // warnings already there: a second sink made over the same results does not repeat what an
    // earlier one added.
    explicit TWarningSink(std::vector<TInsurerResult>& results) : m_results(results) {
        m_seen.resize(results.size());
        for (std::size_t d = 0; d < results.size(); ++d)
            m_seen[d].insert(results[d].Warnings.begin(), results[d].Warnings.end());
    }
    // False when insurer d has no block of its own in the protocol (a calculation of an insurer
    // without monthly reports): the warning then stays on its file.
    bool Add(int d, const std::string& text) {
        // The negative index of an insurer that was not found must be turned away before the cast,
        // which would make a huge unsigned index of it.
        if (d < 0) return false;
        const auto at = static_cast<std::size_t>(d);
        TInsurerResult& result = m_results[at];
        if (!result.HasSZVM && !result.HasPSV) return false;
        // A repeated text is dropped but still answered with true. If the same message comes from
        // the files of May and June, the first is stored and the second changes nothing, and the
        // caller does not put it on the June file either.
        if (m_seen[at].insert(text).second) result.Warnings.push_back(text);
        return true;
    }
    // Each of msgs as Add does; one that stays on its file goes to addToFile.
    template <class TAddToFile>
    void AddAll(int d, const std::vector<std::string>& msgs, TAddToFile addToFile) {
        // Messages refused by Add are not compared with one another: each goes to addToFile, so a
        // fault present in two such files is named on both.
        for (const std::string& msg : msgs) {
            if (!Add(d, msg)) addToFile(msg);
        }
    }

private:
    std::vector<TInsurerResult>& m_results;
    std::vector<std::unordered_set<std::string>> m_seen;
};

// For 2016 and 5 the result is MonthText(5) followed by " 2016 г."; the space before "г." comes
// from the phrase itself.
std::string MonthYear(int year, int month) {
    return protwriter::MonthText(month) + " " + std::to_string(year) + Texts().Year;
}

}  // namespace

void TZorvanApp::NoteNotCompared(std::size_t d, TNotCompared kind,
                                 const std::function<std::string()>& text) {
    // The text comes as a function so that it is composed only when it will be kept. With
    // ExtraChecks each call adds a reason, even of a kind already noted, since the texts may
    // differ. Without it one entry with an empty text stands for each kind. Either way the insurer
    // counts as not compared from here on.
    TInsurerResult& result = m_results[d];
    result.Compared = false;
    if (ExtraChecks) {
        result.NotCompared.push_back({kind, text()});
    } else if (!result.Has(kind)) {
        result.NotCompared.push_back({kind, std::string()});
    }
}

void TZorvanApp::AddCheckDigitMsgs() {
    TWarningSink sink(m_results);
    std::vector<std::string> msgs;
    for (std::size_t i = 0; i < m_files.SZVM.size(); ++i) {
        const szvm::TSZVMFile& f = *m_files.SZVM[i];
        // One list serves all the loops. Without clearing it for each file, the messages of one
        // file would also be credited to the insurer of the next.
        msgs.clear();
        CheckStrakhInn(msgs, f.Inn);
        for (const szvm::TSZVMFileRec& r : f.Persons) {
            CheckPerson(msgs, stringfuncs::JoinFIO(r.Surname, r.FirstName, r.Patronymic), r.Snils,
                        WrittenSZVMSnils(r.Snils), r.Inn);
        }
        // The insurer is looked up by the ИНН exactly as the file gives it. The index i in the
        // fallback is the file's place in m_files.SZVM, so that list must not be reordered between
        // this call and the use of the message.
        sink.AddAll(FindInsurer(f.Inn), msgs, [&](const std::string& msg) {
            m_shortProt.AddSZVMFileMsg(static_cast<int>(i), codes::Warning, msg);
        });
    }
    for (std::size_t j = 0; j < m_files.RSV1.size(); ++j) {
        const rsv1_062016::TRSV1File& r = *m_files.RSV1[j];
        msgs.clear();
        CheckStrakhInn(msgs, r.Inn);
        for (const rsv1_062016::TRSVSotrRec& p : r.Persons) {
            // The СНИЛС is both checked and shown as the file has it, and the empty ИНН makes
            // CheckPerson stop after the СНИЛС.
            CheckPerson(msgs, stringfuncs::JoinFIO(p.Surname, p.FirstName, p.Patronymic), p.Snils,
                        p.Snils, "");
        }
        sink.AddAll(FindInsurer(r.Inn), msgs, [&](const std::string& msg) {
            m_shortProt.AddRSV1FileMsg(static_cast<int>(j), codes::Warning, msg);
        });
    }
    // The persons of ПСВ and РСВ, which write the СНИЛС with its dashes: checked by its digits.
    for (std::size_t j = 0; j < m_files.RSV2017.size(); ++j) {
        const rsv2017::TRSV2017File& r = *m_files.RSV2017[j];
        msgs.clear();
        for (const rsv2017::TRSVPersonRec& p : r.Persons) {
            // The digits alone go to the check, while the message quotes p.Snils with its
            // punctuation; passing the written form to both would have the dashes judged as part
            // of the number.
            CheckPerson(msgs, stringfuncs::JoinFIO(p.Surname, p.FirstName, p.Patronymic),
                        stringfuncs::SnilsDigits(p.Snils), p.Snils, p.Inn);
        }
        // An insurer with neither HasSZVM nor HasPSV is refused by the sink, so its messages are
        // attached to each calculation in turn.
        sink.AddAll(FindInsurer(r.Inn), msgs, [&](const std::string& msg) {
            m_shortProt.AddRSV2017FileMsg(static_cast<int>(j), codes::Warning, msg);
        });
    }
    for (std::size_t j = 0; j < m_files.PSV.size(); ++j) {
        const psv2023::TPSVFile& f = *m_files.PSV[j];
        msgs.clear();
        for (const psv2023::TPSVPersonRec& p : f.Persons) {
            CheckPerson(msgs, stringfuncs::JoinFIO(p.Surname, p.FirstName, p.Patronymic),
                        stringfuncs::SnilsDigits(p.Snils), p.Snils, p.Inn);
        }
        sink.AddAll(FindInsurer(f.Inn), msgs, [&](const std::string& msg) {
            m_shortProt.AddPSVFileMsg(static_cast<int>(j), codes::Warning, msg);
        });
    }
}

void TZorvanApp::AddDeadlineMsgs() {
    const TTexts& texts = Texts();
    // This sink starts from the warnings already in m_results, so deadline messages follow those
    // added earlier and are not mixed among them.
    TWarningSink sink(m_results);
    // Supplementary, cancelling and corrective files mend a report: they have no deadline of
    // their own.
    for (std::size_t i = 0; i < m_files.SZVM.size(); ++i) {
        const szvm::TSZVMFile& f = *m_files.SZVM[i];
        // The period is tested before SZVMDeadline is asked, because the deadline is worked out
        // from the year and month of the file.
        if (f.FormType != codes::SZVMInitial || !HasValidPeriod(f)) continue;
        const std::optional<deadlines::TDate> filled = deadlines::ParseDate(f.FillDate);
        // A date that cannot be parsed proves no delay, so the file is passed over without a word.
        if (!filled) continue;
        const deadlines::TDate deadline = deadlines::SZVMDeadline(f.Year, f.Month);
        // The last day itself is in time: a form filled on the deadline gives no warning, one
        // filled a day later does.
        if (*filled <= deadline) continue;
        const std::string text = texts.SZVMFor + MonthYear(f.Year, f.Month) + texts.FilledOn +
                                 deadlines::FormatDate(*filled) + texts.AfterDeadline +
                                 deadlines::FormatDate(deadline) + texts.SZVMFine;
        if (!sink.Add(FindInsurer(f.Inn), text))
            m_shortProt.AddSZVMFileMsg(static_cast<int>(i), codes::Warning, text);
    }
    for (std::size_t j = 0; j < m_files.RSV1.size(); ++j) {
        const rsv1_062016::TRSV1File& r = *m_files.RSV1[j];
        if (RSVFormType(r.InfoType) != codes::RSVInitial) continue;
        // The year and quarter come as an optional pair, and the file is skipped when there is
        // none. Both this and the date are tested before either is dereferenced below.
        const auto quarter = RSVQuarterActedOn(r);
        const std::optional<deadlines::TDate> compiled = deadlines::ParseDate(r.CompileDate);
        // A year the calendar cannot hold has no deadline to speak of.
        if (!quarter || !compiled || quarter->first < 1 || quarter->first > 9999) continue;
        const deadlines::TDate deadline = deadlines::RSVDeadline(quarter->first, quarter->second);
        if (*compiled <= deadline) continue;
        // For the pair {2016, 2} the text reads "… за 2 квартал 2016 г. составлены …", followed by
        // the two dates and the possible fine.
        const std::string text = texts.RSVFor + std::to_string(quarter->second) +
                                 texts.QuarterWord + std::to_string(quarter->first) + texts.Year +
                                 texts.CompiledOn + deadlines::FormatDate(*compiled) +
                                 texts.AfterDeadline + deadlines::FormatDate(deadline) +
                                 texts.RSVFine;
        if (!sink.Add(FindInsurer(r.Inn), text))
            m_shortProt.AddRSV1FileMsg(static_cast<int>(j), codes::Warning, text);
    }
    // Correctives mend a report: only the primary ПСВ and РСВ have deadlines.
    for (std::size_t j = 0; j < m_files.PSV.size(); ++j) {
        const psv2023::TPSVFile& f = *m_files.PSV[j];
        const std::optional<deadlines::TDate> dated = deadlines::ParseDate(f.DocDate);
        // CorrNumber 0 marks the primary file. The upper limit on the year is applied before
        // PSVDeadline is called, as for the other reports.
        if (f.CorrNumber != 0 || !dated || f.Year > 9999) continue;
        const deadlines::TDate deadline = deadlines::PSVDeadline(f.Year, f.Month);
        if (*dated <= deadline) continue;
        const std::string text = texts.PSVFor + MonthYear(f.Year, f.Month) + texts.Dated +
                                 deadlines::FormatDate(*dated) + texts.AfterDeadline +
                                 deadlines::FormatDate(deadline) + ".";
        if (!sink.Add(FindInsurer(f.Inn), text))
            m_shortProt.AddPSVFileMsg(static_cast<int>(j), codes::Warning, text);
    }
    for (std::size_t j = 0; j < m_files.RSV2017.size(); ++j) {
        const rsv2017::TRSV2017File& r = *m_files.RSV2017[j];
        const std::optional<deadlines::TDate> dated = deadlines::ParseDate(r.DocDate);
        // Year and quarter are taken straight from the file, so both ranges are tested before
        // RSV2017Deadline gets them. A calculation for quarter 5, or for 2016, is passed over.
        if (r.CorrNumber != 0 || !dated || r.Year < 2017 || r.Year > 9999 || r.Quarter < 1 ||
            r.Quarter > 4) {
            continue;
        }
        const deadlines::TDate deadline = deadlines::RSV2017Deadline(r.Year, r.Quarter);
        if (*dated <= deadline) continue;
        const std::string text = texts.RSV2017For + std::to_string(r.Quarter) + texts.QuarterWord +
                                 std::to_string(r.Year) + texts.Year + texts.RSV2017Dated +
                                 deadlines::FormatDate(*dated) + texts.AfterDeadline +
                                 deadlines::FormatDate(deadline) + ".";
        if (!sink.Add(FindInsurer(r.Inn), text))
            m_shortProt.AddRSV2017FileMsg(static_cast<int>(j), codes::Warning, text);
    }
}

// The summary of one insurer, from its result and the months of its files.
summary::TStrakhSummary TZorvanApp::InsurerSummary(std::size_t d) const {
    const TInsurerResult& result = m_results[d];
    summary::TStrakhSummary s;
    s.Name = result.Name;
    s.INN = result.Inn;
    s.Compared = result.Compared;
    s.LastCount = result.LastCount;
    s.Hired = result.Hired;
    s.Dismissed = result.Dismissed;
    s.Changed = result.Changed;
    if (!result.Compared) {
        for (const TNotComparedReason& reason : result.NotCompared)
            s.Reasons.push_back(reason.Text);
    }
    s.Warnings = result.Warnings;
    s.NameDiffs = result.NameDiffs;

    // The months of the files, whether or not the sets were built.
    std::set<std::pair<int, int>> months;
    // The set orders the pairs by year and then month and drops repeats, so its ends are the first
    // and last month. Files for 12.2016, 04.2016 and 01.2017 give First = 04.2016 and Last =
    // 01.2017. Files without a valid period are left out; if no month remains, HasMonths is not
    // set.
    for (const int i : m_insurers[d].SZVMFileIdx) {
        const szvm::TSZVMFile& f = *m_files.SZVM[static_cast<std::size_t>(i)];
        if (HasValidPeriod(f)) months.emplace(f.Year, f.Month);
    }
    if (!months.empty()) {
        s.HasMonths = true;
        s.First = {months.begin()->first, months.begin()->second};
        s.Last = {months.rbegin()->first, months.rbegin()->second};
    }
    // Between the first and the last month, and in the quarters compared (NoteMissingReports).
    for (const TPeriod& month : result.MissingMonths)
        s.Missing.push_back({month.Year, month.Month});
    s.MissingReports = result.MissingReports;
    s.Fixes = result.Fixes;

    for (const TQuarterResult& quarter : result.Quarters) {
        summary::TQuarterSummary& q = s.Quarters.emplace_back();
        q.Year = quarter.Year;
        q.Quarter = quarter.Quarter;
        // True for a quarter set against either kind of report, RSV-1 or the calculation.
        q.HasRSV = quarter.Against != TQuarterSource::SZVMOnly;
        // From 2017 a quarter's report is the calculation, unless RSV-1 files claim it.
        q.IsRSV2017 = quarter.Against == TQuarterSource::RSV2017 ||
                      (quarter.Year >= 2017 && quarter.Against != TQuarterSource::RSV1);
        q.DiffCount = quarter.DiffCount;
        for (std::size_t m = 0; m < 3; ++m) {
            // Turns the place in the quarter into a calendar month: in quarter 2, m = 0, 1, 2
            // gives 3 * 1 + 0 + 1 = 4, then 5 and 6.
            q.Months[m].Month = 3 * (quarter.Quarter - 1) + static_cast<int>(m) + 1;
            q.Months[m].SZVMCount = quarter.SZVMCount[m];
            q.Months[m].RSVCount = quarter.RSVCount[m];
        }
    }
    std::sort(s.Quarters.begin(), s.Quarters.end(), [](const auto& a, const auto& b) {
        return std::tie(a.Year, a.Quarter) < std::tie(b.Year, b.Quarter);
    });
    // These quarters are not sorted here and keep the order they have in the result.
    for (const TPSVQuarterResult& quarter : result.PSVQuarters) {
        summary::TPSVQuarterSummary& q = s.PSVQuarters.emplace_back();
        q.Year = quarter.Year;
        q.Quarter = quarter.Quarter;
        q.DiffCount = quarter.DiffCount;
        // Counts the months whose headcounts differ, separately from DiffCount, which is copied as
        // it stands.
        q.CountsDiffer = static_cast<int>(
            std::count_if(quarter.Headcounts.begin(), quarter.Headcounts.end(),
                          [](const psv::TMonthHeadcount& count) { return count.Differs(); }));
    }
    return s;
}

void TZorvanApp::BuildSummary() {
    // All results are completed and sorted before the first InsurerSummary call below, since that
    // copies MissingReports and Fixes; later changes to them would not show in the summary.
    for (std::size_t d = 0; d < m_results.size(); ++d) {
        NoteMissingReports(d);
        NotePSVFixes(d);
        // By person, then quarter.
        std::stable_sort(m_results[d].Fixes.begin(), m_results[d].Fixes.end(),
                         [](const fixlist::TFix& a, const fixlist::TFix& b) {
                             // The СНИЛС after the name keeps namesakes apart. Fixes equal in all
                             // four fields stay in the order they were noted, because the sort is
                             // stable.
                             return std::tie(a.FIO, a.Snils, a.Year, a.Quarter) <
                                    std::tie(b.FIO, b.Snils, b.Year, b.Quarter);
                         });
    }
    summary::TSummary result;
    result.UnreadCount = static_cast<int>(m_unreadFiles.size());
    // Counts calculations, not insurers: two calculations of one insurer without monthly reports
    // add 2.
    for (const auto& calc : m_files.RSV2017) {
        if (!HasMonthlyReportsOf(calc->Inn)) ++result.UncomparedCalcCount;
    }
    // Insurers in the order of their protocol blocks: as their first SZV-M files are sorted.
    std::vector<bool> listed(m_results.size(), false);
    for (const auto& file : m_files.SZVM) {
        const int d = FindInsurer(file->Inn);
        // An insurer is listed at its first file and skipped at the later ones. A file whose
        // insurer was not found is ignored, and the negative index must not reach the cast.
        if (d < 0 || listed[static_cast<std::size_t>(d)]) continue;
        listed[static_cast<std::size_t>(d)] = true;
        summary::TStrakhSummary& s =
            result.Strakhs.emplace_back(InsurerSummary(static_cast<std::size_t>(d)));
        // Taken after the entry is added, so anchors count from 1. They must match the order of
        // the protocol blocks, and changing the order of this loop would break that.
        s.Anchor = static_cast<int>(result.Strakhs.size());
    }
    // Then the insurers of ПСВ files alone, whose blocks follow.
    for (const auto& file : m_files.PSV) {
        const int d = FindInsurer(file->Inn);
        // Insurers already listed for their SZV-M files are skipped, so one with both kinds of
        // file appears once, in its earlier place.
        if (d < 0 || listed[static_cast<std::size_t>(d)]) continue;
        listed[static_cast<std::size_t>(d)] = true;
        summary::TStrakhSummary& s =
            result.Strakhs.emplace_back(InsurerSummary(static_cast<std::size_t>(d)));
        // The numbering runs on from the first loop: after two insurers with SZV-M files, the
        // first one added here gets anchor 3.
        s.Anchor = static_cast<int>(result.Strakhs.size());
    }
    m_shortProt.SetSummary(std::move(result));
}

}  // namespace tarvello::zorvan
