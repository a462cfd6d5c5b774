// The calculations of contributions (РСВ, from 2017): their effective section 3 per insurer and
// quarter, entered into the quarters of the SZV-M comparison.
#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "engine/zorvan.h"
#include "text/stringfuncs.h"

namespace tarvello::zorvan {

namespace {

// dd.mm.yyyy as yyyymmdd, so that text order is date order; other texts as they are.
std::string DateKey(const std::string& date) {
    if (date.size() != 10 || date[2] != '.' || date[5] != '.') return date;
    return date.substr(6, 4) + date.substr(3, 2) + date.substr(0, 2);
}

}  // namespace

bool RSV2017CalcLess(const rsv2017::TRSV2017File& a, const rsv2017::TRSV2017File& b) {
    if (a.CorrNumber != b.CorrNumber) return a.CorrNumber < b.CorrNumber;
    if (a.DocDate != b.DocDate) {
        const std::string keyA = DateKey(a.DocDate);
        const std::string keyB = DateKey(b.DocDate);
        if (keyA != keyB) return keyA < keyB;
    }
    return a.FileName < b.FileName;
}

TRSVEffectiveSection EffectiveSection3(const std::vector<const rsv2017::TRSV2017File*>& calcs) {
    TRSVEffectiveSection section;
    for (std::size_t i = 0; i < calcs.size(); ++i) section.Order.push_back(i);
    std::stable_sort(
        section.Order.begin(), section.Order.end(),
        [&calcs](std::size_t a, std::size_t b) { return RSV2017CalcLess(*calcs[a], *calcs[b]); });

    // One slot per СНИЛС in order of first entry; an annulled slot stays empty until a later
    // record of the same СНИЛС fills it again.
    std::vector<std::optional<TRSVEffectiveRec>> slots;
    TTextIndex<std::size_t> slotOf;
    for (const std::size_t c : section.Order) {
        const rsv2017::TRSV2017File& calc = *calcs[c];
        for (std::size_t p = 0; p < calc.Persons.size(); ++p) {
            const rsv2017::TRSVPersonRec& person = calc.Persons[p];
            const auto [at, added] =
                slotOf.try_emplace(stringfuncs::SnilsDigits(person.Snils), slots.size());
            if (added) slots.emplace_back();
            std::optional<TRSVEffectiveRec>& slot = slots[at->second];
            if (person.Annulled) {
                slot.reset();
            } else {
                slot = TRSVEffectiveRec{c, p};
            }
        }
        if (calc.HasHeadcount) {
            section.HasHeadcount = true;
            section.Headcount = calc.Headcount;
        }
    }
    for (const std::optional<TRSVEffectiveRec>& slot : slots) {
        if (slot) section.Persons.push_back(*slot);
    }
    return section;
}

void TRSVSZVZorvRec::AddRSV2017Person(const TPresenceRef& ref, std::string_view surname,
                                      std::string_view firstName, std::string_view patronymic,
                                      std::string_view snils, const std::array<bool, 3>& paid) {
    const int k = PersonFor(snils, surname, firstName, patronymic);
    TRSVSZVZorvSotrRec& person = m_persons[static_cast<std::size_t>(k)];
    person.InRSV2017 = true;
    person.PaidRSV2017 = paid;
    person.RSV2017Ref = ref;
}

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
    }
}

void TZorvanApp::CollectRSV2017(std::size_t d) {
    // Copy: QuarterFor may grow the insurer's lists, but never this one.
    const std::vector<int> fileIdx = m_insurers[d].RSV2017FileIdx;
    if (fileIdx.empty()) return;
    // The insurer's calculations by (year, quarter), each group in file order.
    std::map<std::pair<int, int>, std::vector<int>> byQuarter;
    for (const int j : fileIdx) {
        const rsv2017::TRSV2017File& r = *m_files.RSV2017[static_cast<std::size_t>(j)];
        byQuarter[{r.Year, r.Quarter}].push_back(j);
    }
    std::vector<const rsv2017::TRSV2017File*> calcs;
    for (const auto& [period, files] : byQuarter) {
        calcs.clear();
        for (const int j : files)
            calcs.push_back(m_files.RSV2017[static_cast<std::size_t>(j)].get());
        const TRSVEffectiveSection section = EffectiveSection3(calcs);

        TRSVSZVZorvRec& quarter =
            m_insurers[d].Quarters[QuarterFor(d, period.first, period.second)];
        quarter.HasRSV2017 = true;
        for (const std::size_t c : section.Order) quarter.RSV2017FileIdx.push_back(files[c]);
        quarter.HasRSVCount = section.HasHeadcount;
        quarter.RSVCount = section.Headcount;
        quarter.ExpectPersons(section.Persons.size());
        const int firstMonth = 3 * period.second - 2;
        for (const TRSVEffectiveRec& rec : section.Persons) {
            const rsv2017::TRSV2017File& calc = *calcs[rec.Calc];
            const rsv2017::TRSVPersonRec& p = calc.Persons[rec.Person];
            std::array<bool, 3> paid{};
            for (int m = 0; m < 3; ++m)
                paid[static_cast<std::size_t>(m)] = p.PaidIn(firstMonth + m);
            // Referred to with the letters of an initial and a corrective RSV-1 file.
            const TPresenceRef ref{files[rec.Calc] + 1, p.Number,
                                   calc.CorrNumber == 0 ? codes::RSVInitial : codes::RSVCorrective};
            quarter.AddRSV2017Person(ref, p.Surname, p.FirstName, p.Patronymic, p.Snils, paid);
        }
    }
}

}  // namespace tarvello::zorvan
