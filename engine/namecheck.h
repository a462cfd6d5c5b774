// The extra check where the persons of SZV-M and of the quarterly reports meet: a person whom a
// quarterly report names otherwise than the SZV-M of its quarter.
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/zorvan.h"

namespace tarvello::zorvan {

// Compares the names of one insurer's quarterly report persons with its SZV-M month sets and
// records each difference once in the insurer's result (NameDiffs).
class TNameCheck {
public:
    // periods: the insurer's monthly sets; rsv2017: the reports are calculations (РСВ).
    TNameCheck(const std::vector<TStrakhSotrListByPer>& periods, TInsurerResult& result,
               bool rsv2017);
    // The quarter whose persons follow.
    void SetQuarter(int year, int quarter);
    // One person of the quarterly report, the СНИЛС as written. Compared with the latest SZV-M
    // month of the quarter that holds the СНИЛС, ignoring letter case; nothing without one.
    void Check(std::string_view snils, std::string_view surname, std::string_view firstName,
               std::string_view patronymic);

private:
    const std::vector<TStrakhSotrListByPer>& m_periods;
    TInsurerResult& m_result;
    bool m_rsv2017 = false;
    std::array<const TStrakhSotrListByPer*, 3> m_months{};  // latest first; nullptr: no SZV-M
    std::set<std::string> m_seen;                           // СНИЛС digits and both names
};

}  // namespace tarvello::zorvan
