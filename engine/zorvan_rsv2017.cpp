// The calculations of contributions (РСВ, from 2017): their effective section 3 per insurer and
// quarter, entered into the quarters of the SZV-M comparison.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "engine/deadlines.h"
#include "engine/namecheck.h"
#include "engine/zorvan.h"
#include "text/cp1251.h"
#include "text/heapuse.h"
#include "text/posindex.h"
#include "text/stringfuncs.h"

namespace tarvello::zorvan {

namespace {

// BeforeForm, AfterDate and NotADate finish a sentence begun by YearBefore or DateBefore, and
// NotTaken follows each of them, so its leading space is needed.
struct TTexts {
    std::string YearBefore = cp1251::FromUtf8("Отчётный год ");
    std::string BeforeForm =
        cp1251::FromUtf8(" раньше 2017 г., с которого представляется расчёт по страховым взносам.");
    std::string AfterDate = cp1251::FromUtf8(" позже года даты документа ");
    std::string DateBefore = cp1251::FromUtf8("Дата документа \"");
    std::string NotADate = cp1251::FromUtf8("\" не является датой: отчётный год не проверить.");
    std::string NotTaken = cp1251::FromUtf8(" Файл в сверке не участвует.");
    std::string NoSZVM =
        cp1251::FromUtf8("Нет сведений СЗВ-М этого страхователя: расчёт не сверялся.");
    std::string QuarterOfRSV1 = cp1251::FromUtf8(
        "Квартал сверяется с разделами 6 РСВ-1 этого страхователя: расчёт не сверялся.");
};

const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

}  // namespace

// Hands over to the ordering in psv, so calculations are ranked here by the same rule as there.
bool RSV2017CalcLess(const rsv2017::TRSV2017File& a, const rsv2017::TRSV2017File& b) {
    return psv::RSVCalcLess(a, b);
}

// Replays the calculations from first to last, each record replacing what earlier ones said of the
// same СНИЛС. If the first lists A and B and the next annuls A, only B is left; if the next also
// lists A anew, A stays with the new record. The result holds indexes, not copies: Calc and Order
// count positions in calcs as passed in, not in the sorted order, so the caller must keep that
// list unchanged while using them.
TRSVEffectiveSection EffectiveSection3(const std::vector<const rsv2017::TRSV2017File*>& calcs) {
    TRSVEffectiveSection section;
    for (std::size_t i = 0; i < calcs.size(); ++i) section.Order.push_back(i);
    // The stable sort leaves calculations of equal rank in the order given, so the one passed
    // later is applied later and wins.
    std::stable_sort(
        section.Order.begin(), section.Order.end(),
        [&calcs](std::size_t a, std::size_t b) { return RSV2017CalcLess(*calcs[a], *calcs[b]); });

    // One slot per СНИЛС in order of first entry, with the record that opened it (its key); an
    // annulled slot stays empty until a later record of the same СНИЛС fills it again.
    struct TSlot {
        // Points into the caller's calculations, which therefore have to outlive the slots. It
        // stays set when the record is annulled, because the index still needs the СНИЛС of an
        // empty slot.
        const rsv2017::TRSVPersonRec* Key = nullptr;
        std::optional<TRSVEffectiveRec> Rec;
    };
    std::vector<TSlot> slots;
    posindex::TPositionIndex slotOf;
    psv::ReserveSlots(calcs, slots, slotOf);
    // Reads slots by reference, so the index finds the right keys even after the vector has grown.
    const auto keyAt = [&slots](std::size_t at) {
        return stringfuncs::TSnilsKey(slots[at].Key->Snils);
    };
    for (const std::size_t c : section.Order) {
        const rsv2017::TRSV2017File& calc = *calcs[c];
        // Annulments of a calculation go first, wherever they stand in it. In one pass, an
        // annulment placed after the new record of the same СНИЛС would wipe that record out.
        for (const bool annulments : {true, false}) {
            for (std::size_t p = 0; p < calc.Persons.size(); ++p) {
                // Only a hint to the processor, with no effect on the result; the bound keeps it
                // from reading past the last person.
                if (!annulments && p + posindex::PrefetchAhead < calc.Persons.size()) {
                    slotOf.Prefetch(
                        stringfuncs::TSnilsKey(calc.Persons[p + posindex::PrefetchAhead].Snils));
                }
                const rsv2017::TRSVPersonRec& person = calc.Persons[p];
                if (person.Annulled != annulments) continue;
                const std::size_t at =
                    slotOf.Insert(stringfuncs::TSnilsKey(person.Snils), slots.size(), keyAt);
                // Insert answers slots.size() for a new СНИЛС and has then already recorded that
                // position, so the slot must be added before the next lookup calls keyAt on it.
                if (at == slots.size()) slots.push_back(TSlot{&person, std::nullopt});
                std::optional<TRSVEffectiveRec>& slot = slots[at].Rec;
                if (person.Annulled) {
                    // An annulment of a СНИЛС not met before just leaves an empty slot, which the
                    // final loop skips.
                    slot.reset();
                } else if (person.RepeatOf >= 0) {
                    slot = TRSVEffectiveRec{c, p, static_cast<std::size_t>(person.RepeatOf)};
                } else {
                    slot = TRSVEffectiveRec{c, p, std::nullopt};
                }
            }
        }
        // The last calculation that states a headcount decides it; one without a headcount leaves
        // the earlier figure standing.
        if (calc.HasHeadcount) {
            section.HasHeadcount = true;
            section.Headcount = calc.Headcount;
        }
    }
    heapuse::ReserveToWrite(section.Persons, slots.size());
    // Persons come out in order of first entry, so a corrected person keeps the place the earliest
    // record gave them.
    for (const TSlot& slot : slots) {
        if (slot.Rec) section.Persons.push_back(*slot.Rec);
    }
    return section;
}

// Sets the section 3 side of the person's row. The values are assigned, not merged, so a second
// call for the same СНИЛС in the quarter would replace the first; EffectiveSection3 yields at most
// one record per СНИЛС.
void TRSVSZVZorvRec::AddRSV2017Person(const TPresenceRef& ref, std::string_view surname,
                                      std::string_view firstName, std::string_view patronymic,
                                      std::string_view snils, const std::array<bool, 3>& paid,
                                      const std::optional<TPresenceRef>& repeat) {
    const int k = PersonFor(snils, surname, firstName, patronymic);
    // Taken only after PersonFor, which may grow m_persons and move its elements.
    TRSVSZVZorvSotrRec& person = m_persons[static_cast<std::size_t>(k)];
    person.InRSV2017 = true;
    person.PaidRSV2017 = paid;
    person.RSV2017Ref = ref;
    person.RSV2017Repeat = repeat;
}

// Returns an empty string when the calculation may be compared, otherwise the full message.
// Registration prints the message and CollectRSV2017 leaves the file out by the same test, so the
// two agree.
std::string RSV2017PeriodProblem(const rsv2017::TRSV2017File& file) {
    const TTexts& texts = Texts();
    const std::string year = texts.YearBefore + std::to_string(file.Year);
    if (file.Year < 2017) return year + texts.BeforeForm + texts.NotTaken;
    const std::optional<deadlines::TDate> date = deadlines::ParseDate(file.DocDate);
    // A date without a dot is refused even if ParseDate accepts it. This return also guarantees
    // that date holds a value in the next check.
    if (!date || file.DocDate.find('.') == std::string::npos) {
        return texts.DateBefore + file.DocDate + texts.NotADate + texts.NotTaken;
    }
    // Only years are compared: year 2023 with a document of 25.04.2022 is refused, while any date
    // within 2023 passes.
    if (file.Year > date->Year) return year + texts.AfterDate + file.DocDate + "." + texts.NotTaken;
    return std::string();
}

// Every calculation is entered, in list order, including those that will not be compared:
// CollectRSV2017 uses the position in m_files.RSV2017 as the entry number, so skipping one here
// would put later messages on the wrong entries.
void TZorvanApp::RegisterRSV2017Files() {
    for (std::size_t i = 0; i < m_files.RSV2017.size(); ++i) {
        const rsv2017::TRSV2017File& r = *m_files.RSV2017[i];
        const int entry =
            m_shortProt.AddRSV2017File(r.FileName, r.CorrNumber, r.Quarter, r.Year, r.OrgName,
                                       r.Inn, r.Kpp, static_cast<int>(r.Persons.size()), r.DocDate);
        for (const std::string& error : r.Errors) {
            m_shortProt.AddRSV2017FileMsg(entry, codes::Error, error);
        }
        for (const std::string& warning : r.Warnings) {
            m_shortProt.AddRSV2017FileMsg(entry, codes::Warning, warning);
        }
        const std::string problem = RSV2017PeriodProblem(r);
        if (!problem.empty()) m_shortProt.AddRSV2017FileMsg(entry, codes::Error, problem);
        if (!HasMonthlyReportsOf(r.Inn)) {
            m_shortProt.AddRSV2017FileMsg(entry, codes::Warning, Texts().NoSZVM);
        }
    }
}

// Sorts out which calculations take part, then enters one effective section 3 per year and
// quarter. A calculation is dropped if it is out of period, is compared with ПСВ or falls in a
// quarter held by RSV-1.
void TZorvanApp::CollectRSV2017(std::size_t d) {
    // Copy: QuarterFor may grow the insurer's lists, but never this one.
    const std::vector<int> fileIdx = m_insurers[d].RSV2017FileIdx;
    if (fileIdx.empty()) return;
    // An RSV-1 quarter stays one: a calculation never replaces its comparison.
    std::set<std::pair<int, int>> rsv1Quarters;
    for (const int j : m_insurers[d].RSV1FileIdx) {
        // Reads only the file's period fields, so it works even after CollectRSV has released the
        // persons. The quarter comes back as 1 to 4, comparable with r.Quarter below.
        if (const auto q = RSVQuarterActedOn(*m_files.RSV1[static_cast<std::size_t>(j)])) {
            rsv1Quarters.insert(*q);
        }
    }
    // The insurer's calculations by (year, quarter), each group in file order; those out of
    // period are named in their entries and left out.
    std::map<std::pair<int, int>, std::vector<int>> byQuarter;
    for (const int j : fileIdx) {
        const rsv2017::TRSV2017File& r = *m_files.RSV2017[static_cast<std::size_t>(j)];
        if (!RSV2017PeriodProblem(r).empty()) continue;
        // Compared with the insurer's ПСВ months instead (ComparePSV).
        if (ComparesWithPSV(d, r)) continue;
        if (rsv1Quarters.contains({r.Year, r.Quarter})) {
            // Entries are numbered as the calculations. Without SZV-M the entry already says why.
            if (m_results[d].HasSZVM) {
                m_shortProt.AddRSV2017FileMsg(j, codes::Warning, Texts().QuarterOfRSV1);
            }
            continue;
        }
        byQuarter[{r.Year, r.Quarter}].push_back(j);
    }
    std::vector<const rsv2017::TRSV2017File*> calcs;
    std::optional<TNameCheck> names;
    if (ExtraChecks) names.emplace(m_insurers[d].Periods, m_results[d], true);
    for (const auto& [period, files] : byQuarter) {
        // Filled in the same order as files, so one index serves both: calcs[c] is the calculation
        // whose file position is files[c].
        calcs.clear();
        for (const int j : files)
            calcs.push_back(m_files.RSV2017[static_cast<std::size_t>(j)].get());
        const TRSVEffectiveSection section = EffectiveSection3(calcs);

        // The reference holds until QuarterFor next adds a quarter, which can happen only in the
        // next pass.
        TRSVSZVZorvRec& quarter =
            m_insurers[d].Quarters[QuarterFor(d, period.first, period.second)];
        quarter.HasRSV2017 = true;
        // Lists the files in the order they were applied, not the order they were loaded.
        for (const std::size_t c : section.Order) quarter.RSV2017FileIdx.push_back(files[c]);
        quarter.HasRSVCount = section.HasHeadcount;
        quarter.RSVCount = section.Headcount;
        quarter.ExpectPersons(section.Persons.size());
        // For quarter 3 this is 7, so paid[0] to paid[2] stand for July to September.
        const int firstMonth = 3 * period.second - 2;
        if (names) names->SetQuarter(period.first, period.second);
        for (const TRSVEffectiveRec& rec : section.Persons) {
            const rsv2017::TRSV2017File& calc = *calcs[rec.Calc];
            const rsv2017::TRSVPersonRec& p = calc.Persons[rec.Person];
            std::array<bool, 3> paid{};
            for (int m = 0; m < 3; ++m)
                paid[static_cast<std::size_t>(m)] = p.PaidIn(firstMonth + m);
            // Referred to with the letters of an initial and a corrective RSV-1 file.
            const int form = calc.CorrNumber == 0 ? codes::RSVInitial : codes::RSVCorrective;
            // File numbers count from one over all loaded calculations, not per insurer: position
            // 4 and person number 12 of an initial calculation read "И5/12".
            const TPresenceRef ref{files[rec.Calc] + 1, p.Number, form};
            std::optional<TPresenceRef> repeat;
            // The repeat goes along with the reference so that BuildRSV2017Rows can name both
            // records and mark the person as differing.
            if (rec.RepeatOf) {
                // Two records of one calculation: neither one's payments count.
                paid = {};
                repeat =
                    TPresenceRef{files[rec.Calc] + 1, calc.Persons[*rec.RepeatOf].Number, form};
            }
            quarter.AddRSV2017Person(ref, p.Surname, p.FirstName, p.Patronymic, p.Snils, paid,
                                     repeat);
            if (names) names->Check(p.Snils, p.Surname, p.FirstName, p.Patronymic);
        }
    }
}

}  // namespace tarvello::zorvan
