/*
 * Looks up persons of a quarterly report in the SZV-M lists of the same quarter and appends a
 * record to the shared result when the names disagree. SetQuarter must run before Check, as it
 * fills the month slots searched there; with empty slots Check records nothing.
 */
#include "engine/namecheck.h"

#include "text/cp1251.h"
#include "text/stringfuncs.h"

namespace tarvello::zorvan {

namespace {

// The parts given, one blank between them.
std::string FullName(std::string_view surname, std::string_view firstName,
                     std::string_view patronymic) {
    std::string name;
    for (const std::string_view part : {surname, firstName, patronymic}) {
        if (part.empty()) continue;
        if (!name.empty()) name += ' ';
        name += part;
    }
    return name;
}

}  // namespace

TNameCheck::TNameCheck(const std::vector<TStrakhSotrListByPer>& periods, TInsurerResult& result,
                       bool rsv2017)
    : m_periods(periods), m_result(result), m_rsv2017(rsv2017) {
    // Differences already in the result count as seen, so they are not recorded again.
    for (const summary::TNameDiff& diff : result.NameDiffs) {
        m_seen.insert(stringfuncs::SnilsDigits(diff.Snils) + '\n' + diff.SZVMName + '\n' +
                      diff.RSVName);
    }
}

void TNameCheck::SetQuarter(int year, int quarter) {
    // Drops the previous quarter's months, which could otherwise remain in slots this quarter
    // leaves unfilled.
    m_months = {};
    for (const TStrakhSotrListByPer& period : m_periods) {
        if (period.Year != year || period.Source != psv::TListSource::SZVM ||
            stringfuncs::QuarterOfMonth(period.Month) != quarter) {
            continue;
        }
        // In quarter 2, June gets slot 0 and April slot 2. The slots point into the caller's
        // vector, which must outlive them and not reallocate.
        const int slot = 3 * quarter - period.Month;  // 0 for the quarter's last month
        if (slot >= 0 && slot < 3) m_months[static_cast<std::size_t>(slot)] = &period;
    }
}

void TNameCheck::Check(std::string_view snils, std::string_view surname, std::string_view firstName,
                       std::string_view patronymic) {
    const std::string digits = stringfuncs::SnilsDigits(snils);
    for (const TStrakhSotrListByPer* month : m_months) {
        if (month == nullptr) continue;
        const int pos = month->FindBySnils(digits);
        if (pos < 0) continue;
        const TSZVMSotrView person = month->EmployeeAt(static_cast<std::size_t>(pos));
        std::string szvmName = FullName(person.Surname, person.FirstName, person.Patronymic);
        std::string rsvName = FullName(surname, firstName, patronymic);
        // The latest month holding the person decides: equal names end the search, and earlier
        // months are not consulted.
        if (cp1251::FoldCase(szvmName) == cp1251::FoldCase(rsvName)) return;
        // The key is built from copies before the names are moved into the record.
        if (!m_seen.insert(digits + '\n' + szvmName + '\n' + rsvName).second) return;
        m_result.NameDiffs.push_back(
            {std::string(snils), std::move(szvmName), std::move(rsvName), m_rsv2017});
        return;
    }
}

}  // namespace tarvello::zorvan
