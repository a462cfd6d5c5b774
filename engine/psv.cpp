#include "engine/psv.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "text/cp1251.h"
#include "text/heapuse.h"
#include "text/posindex.h"
#include "text/stringfuncs.h"
#include "text/texthash.h"

namespace tarvello::psv {

namespace {

using texthash::TTextIndex;

// How many rows ahead of those it holds a quarter's row list gets room, its pages put in place at
// once.
constexpr std::size_t RowsAhead = 4096;

// dd.mm.yyyy as yyyymmdd, so that text order is date order; other texts as they are.
std::string DateKey(const std::string& date) {
    if (date.size() != 10 || date[2] != '.' || date[5] != '.') return date;
    return date.substr(6, 4) + date.substr(3, 2) + date.substr(0, 2);
}

template <class TFile>
bool FileLess(const TFile& a, const TFile& b) {
    if (a.CorrNumber != b.CorrNumber) return a.CorrNumber < b.CorrNumber;
    if (a.DocDate != b.DocDate) {
        const std::string keyA = DateKey(a.DocDate);
        const std::string keyB = DateKey(b.DocDate);
        if (keyA != keyB) return keyA < keyB;
    }
    return a.FileName < b.FileName;
}

// The files sorted into the order they apply in, then applied: within a file the annulled
// records first, so that a corrective may hold the new record before the annulled old one. One
// slot per СНИЛС in order of first entry; an annulled slot stays empty until a later record of
// the same СНИЛС fills it again. Answers the files in order and the records (file, person).
template <class TFile, class TPerson>
std::pair<std::vector<const TFile*>, std::vector<std::pair<const TFile*, const TPerson*>>>
ApplyInOrder(const std::vector<const TFile*>& files) {
    std::vector<const TFile*> order = files;
    std::stable_sort(order.begin(), order.end(),
                     [](const TFile* a, const TFile* b) { return FileLess(*a, *b); });
    // A slot per СНИЛС, in the order first met: the record that opened it (its key), and the
    // record that stands now (none once annulled).
    struct TSlot {
        const TPerson* Key = nullptr;
        const TFile* File = nullptr;
        const TPerson* Person = nullptr;
    };
    std::vector<TSlot> slots;
    posindex::TPositionIndex slotOf;
    ReserveSlots(order, slots, slotOf);
    const auto keyAt = [&slots](std::size_t at) {
        return stringfuncs::TSnilsKey(slots[at].Key->Snils);
    };
    for (const TFile* file : order) {
        const auto& persons = file->Persons;
        for (const bool annulled : {true, false}) {
            for (std::size_t k = 0; k < persons.size(); ++k) {
                // In the pass of the other records, nearly all of them, the slot of a person a few
                // ahead is brought into the cache meanwhile.
                if (!annulled && k + posindex::PrefetchAhead < persons.size()) {
                    slotOf.Prefetch(
                        stringfuncs::TSnilsKey(persons[k + posindex::PrefetchAhead].Snils));
                }
                const TPerson& person = persons[k];
                if (person.Annulled != annulled) continue;
                const std::size_t at =
                    slotOf.Insert(stringfuncs::TSnilsKey(person.Snils), slots.size(), keyAt);
                if (at == slots.size()) slots.push_back(TSlot{&person, nullptr, nullptr});
                TSlot& slot = slots[at];
                slot.File = annulled ? nullptr : file;
                slot.Person = annulled ? nullptr : &person;
            }
        }
    }
    std::vector<std::pair<const TFile*, const TPerson*>> persons;
    heapuse::ReserveToWrite(persons, slots.size());
    for (const TSlot& slot : slots) {
        if (slot.Person != nullptr) persons.emplace_back(slot.File, slot.Person);
    }
    return {std::move(order), std::move(persons)};
}

TListPerson ListPerson(const psv2023::TPSVPersonRec& p) {
    return {p.Snils, p.Surname, p.FirstName, p.Patronymic, p.Inn};
}

TListPerson ListPerson(const rsv2017::TRSVPersonRec& p) {
    return {p.Snils, p.Surname, p.FirstName, p.Patronymic, p.Inn};
}

bool SameText(std::string_view a, std::string_view b, bool ignoreCase) {
    if (a == b) return true;
    return ignoreCase && cp1251::FoldCase(a) == cp1251::FoldCase(b);
}

bool SameName(const TListPerson& a, const TListPerson& b, bool ignoreCase) {
    return SameText(a.Surname, b.Surname, ignoreCase) &&
           SameText(a.FirstName, b.FirstName, ignoreCase) &&
           SameText(a.Patronymic, b.Patronymic, ignoreCase);
}

bool InnsDiffer(std::string_view a, std::string_view b) {
    return !a.empty() && !b.empty() && a != b;
}

// Position of each СНИЛС (its 11 digits) in the list.
TTextIndex<std::size_t> IndexBySnils(const std::vector<TListPerson>& persons) {
    TTextIndex<std::size_t> index;
    index.reserve(persons.size());
    for (std::size_t i = 0; i < persons.size(); ++i) {
        index.try_emplace(stringfuncs::SnilsDigits(persons[i].Snils), i);
    }
    return index;
}

// A month as a count of months: consecutive months differ by one.
int MonthIndex(int year, int month) { return year * 12 + month - 1; }

}  // namespace

bool PSVFileLess(const psv2023::TPSVFile& a, const psv2023::TPSVFile& b) { return FileLess(a, b); }

bool RSVCalcLess(const rsv2017::TRSV2017File& a, const rsv2017::TRSV2017File& b) {
    return FileLess(a, b);
}

TPSVMonth EffectivePSV(const std::vector<const psv2023::TPSVFile*>& files) {
    TPSVMonth month;
    if (!files.empty()) {
        month.Inn = files.front()->Inn;
        month.Year = files.front()->Year;
        month.Month = files.front()->Month;
    }
    auto [order, persons] = ApplyInOrder<psv2023::TPSVFile, psv2023::TPSVPersonRec>(files);
    month.Files = std::move(order);
    heapuse::ReserveToWrite(month.Persons, persons.size());
    for (const auto& [file, person] : persons) month.Persons.push_back({file, person});
    return month;
}

TRSVQuarter EffectiveRSV(const std::vector<const rsv2017::TRSV2017File*>& calcs) {
    TRSVQuarter quarter;
    if (!calcs.empty()) {
        quarter.Inn = calcs.front()->Inn;
        quarter.Year = calcs.front()->Year;
        quarter.Quarter = calcs.front()->Quarter;
    }
    auto [order, persons] = ApplyInOrder<rsv2017::TRSV2017File, rsv2017::TRSVPersonRec>(calcs);
    quarter.Calcs = std::move(order);
    for (const rsv2017::TRSV2017File* calc : quarter.Calcs) {
        if (!calc->HasHeadcount) continue;
        quarter.HasHeadcount = true;
        quarter.Headcount = calc->Headcount;
    }
    const int firstMonth = 3 * quarter.Quarter - 2;
    heapuse::ReserveToWrite(quarter.Persons, persons.size());
    for (const auto& [calc, person] : persons) {
        TRSVEffectiveRec rec{calc, person, {}, {}};
        for (std::size_t m = 0; m < 3; ++m) {
            const int month = firstMonth + static_cast<int>(m);
            rec.HasRow[m] = person->HasRowIn(month);
            rec.Sum[m] = person->SumIn(month);
        }
        quarter.Persons.push_back(rec);
    }
    return quarter;
}

std::vector<TEmployerData> GroupByEmployer(const std::vector<const psv2023::TPSVFile*>& psv,
                                           const std::vector<const rsv2017::TRSV2017File*>& rsv) {
    // Keyed by (ИНН, year, month or quarter); each group in the order given.
    std::map<std::tuple<std::string, int, int>, std::vector<const psv2023::TPSVFile*>> months;
    for (const psv2023::TPSVFile* file : psv)
        months[{file->Inn, file->Year, file->Month}].push_back(file);
    std::map<std::tuple<std::string, int, int>, std::vector<const rsv2017::TRSV2017File*>> quarters;
    for (const rsv2017::TRSV2017File* calc : rsv) {
        quarters[{calc->Inn, calc->Year, calc->Quarter}].push_back(calc);
    }
    std::map<std::string, TEmployerData> employers;
    for (const auto& [key, files] : months) {
        TEmployerData& data = employers[std::get<0>(key)];
        data.Months.push_back(EffectivePSV(files));
    }
    for (const auto& [key, calcs] : quarters) {
        TEmployerData& data = employers[std::get<0>(key)];
        data.Quarters.push_back(EffectiveRSV(calcs));
    }
    std::vector<TEmployerData> all;
    all.reserve(employers.size());
    for (auto& [inn, data] : employers) {
        data.Inn = inn;
        all.push_back(std::move(data));
    }
    return all;
}

std::vector<TMonthList> MonthLists(const TEmployerData& data) {
    std::vector<TMonthList> lists;
    for (const TPSVMonth& month : data.Months) {
        TMonthList& list = lists.emplace_back();
        list.Year = month.Year;
        list.Month = month.Month;
        list.Source = TListSource::PSV;
        heapuse::ReserveToWrite(list.Persons, month.Persons.size());
        for (const TPSVEffectiveRec& rec : month.Persons)
            list.Persons.push_back(ListPerson(*rec.Person));
    }
    for (const TRSVQuarter& quarter : data.Quarters) {
        if (quarter.Year < psv2023::FirstYear) continue;
        const int lastMonth = 3 * quarter.Quarter;
        const bool hasPSV = std::any_of(
            data.Months.begin(), data.Months.end(),
            [&](const TPSVMonth& m) { return m.Year == quarter.Year && m.Month == lastMonth; });
        if (hasPSV) continue;
        TMonthList& list = lists.emplace_back();
        list.Year = quarter.Year;
        list.Month = lastMonth;
        list.Source = TListSource::RSV;
        for (const TRSVEffectiveRec& rec : quarter.Persons) {
            if (rec.HasRow[2]) list.Persons.push_back(ListPerson(*rec.Person));
        }
    }
    std::stable_sort(lists.begin(), lists.end(), [](const TMonthList& a, const TMonthList& b) {
        return MonthIndex(a.Year, a.Month) < MonthIndex(b.Year, b.Month);
    });
    return lists;
}

bool PersonChanged(const TListPerson& before, const TListPerson& after, bool exact) {
    return exact ? !SameName(before, after, false) || before.Inn != after.Inn
                 : !SameName(before, after, true) || InnsDiffer(before.Inn, after.Inn);
}

TChainStep CompareLists(const TMonthList& earlier, const TMonthList& later) {
    TChainStep step;
    step.FromYear = earlier.Year;
    step.FromMonth = earlier.Month;
    step.ToYear = later.Year;
    step.ToMonth = later.Month;
    // Payroll programs write these forms in upper or mixed case: only SZV-M against SZV-M is
    // compared exactly.
    const bool exact = earlier.Source == TListSource::SZVM && later.Source == TListSource::SZVM;
    const TTextIndex<std::size_t> inEarlier = IndexBySnils(earlier.Persons);
    const TTextIndex<std::size_t> inLater = IndexBySnils(later.Persons);
    for (const TListPerson& p : earlier.Persons) {
        if (inLater.find(stringfuncs::SnilsDigits(p.Snils)) == inLater.end())
            step.Dismissed.push_back(p);
    }
    for (const TListPerson& p : later.Persons) {
        const auto at = inEarlier.find(stringfuncs::SnilsDigits(p.Snils));
        if (at == inEarlier.end()) {
            step.Hired.push_back(p);
            continue;
        }
        const TListPerson& before = earlier.Persons[at->second];
        if (PersonChanged(before, p, exact)) step.Changed.push_back({before, p});
    }
    return step;
}

std::vector<TChainStep> ChainMonths(const std::vector<TMonthList>& lists) {
    std::vector<TChainStep> steps;
    for (std::size_t i = 1; i < lists.size(); ++i) {
        const TMonthList& earlier = lists[i - 1];
        const TMonthList& later = lists[i];
        if (MonthIndex(earlier.Year, earlier.Month) + 1 != MonthIndex(later.Year, later.Month)) {
            continue;
        }
        steps.push_back(CompareLists(earlier, later));
    }
    return steps;
}

bool TQuarterRow::HasDiscrepancy() const {
    return std::any_of(Months.begin(), Months.end(),
                       [](const TMonthCell& c) { return c.Discrepancy != TDiscrepancy::None; });
}

bool TQuarterRow::HasWarning() const {
    return std::any_of(Months.begin(), Months.end(),
                       [](const TMonthCell& c) { return c.InnDiffers || c.NameDiffers; });
}

std::size_t TQuarterComparison::DiscrepancyCount() const {
    return static_cast<std::size_t>(std::count_if(
        Rows.begin(), Rows.end(), [](const TQuarterRow& r) { return r.HasDiscrepancy(); }));
}

TQuarterComparison CompareQuarter(const TRSVQuarter& rsv,
                                  const std::array<const TPSVMonth*, 3>& psv) {
    TQuarterComparison result;
    result.Inn = rsv.Inn;
    result.Year = rsv.Year;
    result.Quarter = rsv.Quarter;
    result.RSV = &rsv;
    result.PSV = psv;

    // A row per СНИЛС (its digits), section 3's persons first. Room for section 3's and a stretch
    // more, with their pages in place; the persons found only in a ПСВ, few as a rule, take the
    // room after, and the list grows ahead when they outgrow it. A list sized for every record of
    // both sides would, for a large employer, be a block apart of three times the size needed,
    // taken fresh for every quarter.
    std::size_t placed = heapuse::WriteAhead(result.Rows, rsv.Persons.size() + RowsAhead);
    // The lists of a quarter mostly name their persons in the same order, so the row after the
    // one last found is tried first; the index is built only when that fails, from the rows made
    // until then, and holds every row made after. Section 3's persons are distinct already.
    posindex::TPositionIndex rowOf;
    bool indexed = false;
    const auto keyAt = [&result](std::size_t at) {
        return stringfuncs::TSnilsKey(result.Rows[at].Snils);
    };
    const auto buildIndex = [&]() {
        if (indexed) return;
        indexed = true;
        rowOf.Reserve(result.Rows.size());
        for (std::size_t at = 0; at < result.Rows.size(); ++at) {
            if (at + posindex::PrefetchAhead < result.Rows.size())
                rowOf.Prefetch(keyAt(at + posindex::PrefetchAhead));
            rowOf.Insert(keyAt(at), at, keyAt);
        }
    };
    for (const TRSVEffectiveRec& rec : rsv.Persons) {
        TQuarterRow& row = result.Rows.emplace_back();
        const TListPerson shown = ListPerson(*rec.Person);
        row.Snils = shown.Snils;
        row.Surname = shown.Surname;
        row.FirstName = shown.FirstName;
        row.Patronymic = shown.Patronymic;
        row.Inn = shown.Inn;
        row.RSV = rec.Person;
        row.RSVCalc = rec.Calc;
        for (std::size_t m = 0; m < 3; ++m) {
            row.Months[m].HasRSVRow = rec.HasRow[m];
            row.Months[m].RSVSum = rec.Sum[m];
        }
    }
    for (std::size_t m = 0; m < 3; ++m) {
        if (psv[m] == nullptr) continue;
        std::size_t next = 0;  // the row tried first
        for (const TPSVEffectiveRec& rec : psv[m]->Persons) {
            const stringfuncs::TSnilsKey key(rec.Person->Snils);
            std::size_t at = next;
            if (at >= result.Rows.size() || keyAt(at).view() != key.view()) {
                buildIndex();
                at = rowOf.Insert(key, result.Rows.size(), keyAt);
                if (at == result.Rows.size()) {
                    if (at == placed) placed = heapuse::WriteAhead(result.Rows, RowsAhead);
                    result.Rows.emplace_back();
                }
            }
            next = at + 1;
            TQuarterRow& row = result.Rows[at];
            row.Months[m].PSV = rec.Person;
            row.Months[m].PSVFile = rec.File;
            // Without a section 3 record the latest ПСВ names the person.
            if (row.RSV == nullptr) {
                const TListPerson shown = ListPerson(*rec.Person);
                row.Snils = shown.Snils;
                row.Surname = shown.Surname;
                row.FirstName = shown.FirstName;
                row.Patronymic = shown.Patronymic;
                row.Inn = shown.Inn;
            }
        }
    }

    for (TQuarterRow& row : result.Rows) {
        for (std::size_t m = 0; m < 3; ++m) {
            if (psv[m] == nullptr) continue;
            TMonthCell& cell = row.Months[m];
            if (cell.PSV != nullptr && !cell.HasRSVRow) {
                cell.Discrepancy = TDiscrepancy::PSVOnly;
            } else if (cell.PSV == nullptr && cell.HasRSVRow && cell.RSVSum != 0) {
                cell.Discrepancy = TDiscrepancy::RSVOnly;
            } else if (cell.PSV != nullptr && cell.PSV->Sum != cell.RSVSum) {
                cell.Discrepancy = TDiscrepancy::Sum;
            }
            if (cell.PSV != nullptr && row.RSV != nullptr) {
                const TListPerson a = ListPerson(*cell.PSV);
                const TListPerson b = ListPerson(*row.RSV);
                cell.InnDiffers = InnsDiffer(a.Inn, b.Inn);
                cell.NameDiffers = !SameName(a, b, true);
            }
        }
    }

    for (std::size_t m = 0; m < 3; ++m) {
        TMonthHeadcount& count = result.Headcounts[m];
        count.HasRSVCount = rsv.HasHeadcount;
        count.RSVCount = rsv.Headcount[m];
        if (psv[m] != nullptr) {
            count.HasList = true;
            count.Source = TListSource::PSV;
            count.ListCount = static_cast<int>(psv[m]->Persons.size());
        } else if (m == 2 && rsv.Year >= psv2023::FirstYear) {
            count.HasList = true;
            count.Source = TListSource::RSV;
            count.ListCount = static_cast<int>(
                std::count_if(rsv.Persons.begin(), rsv.Persons.end(),
                              [](const TRSVEffectiveRec& rec) { return rec.HasRow[2]; }));
        }
    }
    return result;
}

TQuarterComparison CompareQuarterIn(const TEmployerData& data, const TRSVQuarter& quarter) {
    std::array<const TPSVMonth*, 3> psv{};
    const int firstMonth = 3 * quarter.Quarter - 2;
    for (const TPSVMonth& month : data.Months) {
        const int m = month.Month - firstMonth;
        if (month.Year == quarter.Year && m >= 0 && m < 3)
            psv[static_cast<std::size_t>(m)] = &month;
    }
    return CompareQuarter(quarter, psv);
}

std::vector<TQuarterComparison> CompareQuarters(const TEmployerData& data) {
    std::vector<TQuarterComparison> all;
    all.reserve(data.Quarters.size());
    for (const TRSVQuarter& quarter : data.Quarters) all.push_back(CompareQuarterIn(data, quarter));
    return all;
}

}  // namespace tarvello::psv
