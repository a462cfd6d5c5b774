// The SZV-M/RSV-1 comparison: per quarter, person and month, presence in the SZV-M reports
// against length of service in RSV-1, handed to the short protocol as comparison rows.
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <utility>

#include "engine/namecheck.h"
#include "engine/zorvan.h"
#include "readers/readerkit.h"
#include "text/cp1251.h"
#include "text/heapuse.h"
#include "text/stringfuncs.h"

namespace tarvello::zorvan {

namespace {

struct TTexts {
    // Letters of the reference texts by form type 1, 2, 3.
    std::string RSVLetters[3] = {cp1251::FromUtf8("И"), cp1251::FromUtf8("К"),
                                 cp1251::FromUtf8("О")};
    std::string SZVMLetters[3] = {cp1251::FromUtf8("И"), cp1251::FromUtf8("Д"),
                                  cp1251::FromUtf8("О")};
    std::string Unpaid = cp1251::FromUtf8("без выплат");
    std::string Repeated = cp1251::FromUtf8("СНИЛС дважды в расчёте: ");
};

const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

// Index 0..2 of a calendar month within its quarter, or nothing for a month outside 1..12.
std::optional<std::size_t> SlotOf(int month) {
    const int m = stringfuncs::MonthInQuarter(month);
    if (m < 1 || m > 3) return std::nullopt;
    return static_cast<std::size_t>(m - 1);
}

// The month in characters 4-5 of a dd.mm.yyyy date, when it is 1..12.
std::optional<int> MonthOfDate(const std::string& date) {
    if (date.size() < 5) return std::nullopt;
    const std::optional<int> month = stringfuncs::ParseInt(std::string_view(date).substr(3, 2));
    if (!month || *month < 1 || *month > 12) return std::nullopt;
    return month;
}

// "И1/3, К2/3": letter by form type (none for an unknown type), file number, "/", row number.
// The RSV-1 codes 1..3 are the SZV-M ones.
std::string ReferenceText(const TPresenceRefs& refs, const std::string (&letters)[3]) {
    std::string text;
    for (const TPresenceRef& ref : refs) {
        if (!text.empty()) text += ", ";
        if (ref.FormType >= codes::SZVMInitial && ref.FormType <= codes::SZVMCancelling)
            text += letters[ref.FormType - 1];
        std::array<char, 12> digits{};  // a number of at most eleven characters
        const auto number = [&](int value) {
            return std::string_view(
                digits.data(),
                std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr);
        };
        text += number(ref.FileNo);
        text += '/';
        text += number(ref.RowNo);
    }
    return text;
}

// A new comparison row with what a quarter shows alike whatever it is compared with: the name,
// the СНИЛС and the SZV-M side of each month.
zorvrsvprot::TSZVRSVDiff& AddRow(std::vector<zorvrsvprot::TSZVRSVDiff>& rows,
                                 const TRSVSZVZorvSotrRec& person) {
    zorvrsvprot::TSZVRSVDiff& diff = rows.emplace_back();
    diff.FIO = readerkit::JoinGiven(person.Surname, person.FirstName, person.Patronymic);
    diff.SNILS = person.Snils;
    diff.InSZVM = person.InSZVM;
    for (std::size_t m = 0; m < 3; ++m) {
        diff.SZVMText[m] = ReferenceText(person.SZVMRefs[m], Texts().SZVMLetters);
    }
    return diff;
}

}  // namespace

// ---- TRSVSZVZorvSotrRec ---------------------------------------------------------------------

void TRSVSZVZorvSotrRec::SetSZVMMonth(int month, int fileNo, int formType, int rowNo) {
    const auto slot = SlotOf(month);
    if (!slot) return;
    InSZVM[*slot] = formType != codes::SZVMCancelling;
    SZVMRefs[*slot].push_back(TPresenceRef{fileNo, rowNo, formType});
}

void TRSVSZVZorvSotrRec::SetRSVMonth(int month, int fileNo, bool present, int formType,
                                     int personNo) {
    const auto slot = SlotOf(month);
    if (!slot) return;
    InRSV[*slot] = formType == codes::RSVCancelling ? false : present;
    RSVRefs[*slot].push_back(TPresenceRef{fileNo, personNo, formType});
}

// ---- TRSVSZVZorvRec -------------------------------------------------------------------------

void TRSVSZVZorvRec::ReleasePersons() {
    // Assigned a new list, not "= {}": that would only clear the list and keep its memory.
    m_persons = std::vector<TRSVSZVZorvSotrRec>();
    m_index = posindex::TPositionIndex();
    m_lastPos = 0;
}

void TRSVSZVZorvRec::ExpectPersons(std::size_t count) {
    if (m_persons.capacity() >= count) return;
    m_persons.reserve(count + count / 8);
    // The file's rows are entered next: as many persons at least, for a first file.
    heapuse::PopulateTail(m_persons.data(), m_persons.size(), count);
    m_index.Reserve(count + count / 8);
}

int TRSVSZVZorvRec::FindPerson(std::string_view snils) const {
    const std::uint32_t pos = m_index.Find(stringfuncs::SnilsDigits(snils),
                                           [this](std::size_t at) { return SnilsAt(at); });
    return pos == posindex::TPositionIndex::None ? -1 : static_cast<int>(pos);
}

void TRSVSZVZorvRec::ExpectSnils(std::string_view snils) const {
    m_index.Prefetch(stringfuncs::SnilsDigits(snils));
}

int TRSVSZVZorvRec::PersonFor(std::string_view snils, std::string_view surname,
                              std::string_view firstName, std::string_view patronymic) {
    std::string key = stringfuncs::SnilsDigits(snils);
    // Keys are unique in the list, so the person after the last one, if it has the key, is the
    // one the index would answer.
    std::size_t pos = m_lastPos + 1;
    if (pos >= m_persons.size() || m_persons[pos].Snils != key) {
        const std::size_t next = m_persons.size();
        pos = m_index.Insert(key, next, [this](std::size_t at) { return SnilsAt(at); });
        if (pos == next) m_persons.emplace_back().Snils = std::move(key);
    }
    m_lastPos = pos;
    // The names follow the latest row entered for the person.
    TRSVSZVZorvSotrRec& person = m_persons[pos];
    person.Surname = surname;
    person.FirstName = firstName;
    person.Patronymic = patronymic;
    return static_cast<int>(pos);
}

void TRSVSZVZorvRec::AddSZVMPerson(int fileNo, int rowNo, std::string_view surname,
                                   std::string_view firstName, std::string_view patronymic,
                                   std::string_view snils, int month, int formType) {
    const int k = PersonFor(snils, surname, firstName, patronymic);
    m_persons[static_cast<std::size_t>(k)].SetSZVMMonth(month, fileNo, formType, rowNo);
}

void TRSVSZVZorvRec::AddRSVPerson(int fileNo, int personNo, std::string_view surname,
                                  std::string_view firstName, std::string_view patronymic,
                                  std::string_view snils,
                                  const std::vector<std::string>& startDates,
                                  const std::vector<std::string>& endDates,
                                  std::string_view infoType) {
    const int k = PersonFor(snils, surname, firstName, patronymic);
    const int code = RSVFormType(infoType);

    // Months 1..12 with length of service. A stage whose dates give no month 1..12, or that has
    // no end date, marks nothing; a start after the end marks nothing either.
    std::array<bool, 13> served{};
    if (code != codes::RSVCancelling) {
        for (std::size_t i = 0; i < startDates.size() && i < endDates.size(); ++i) {
            const std::optional<int> from = MonthOfDate(startDates[i]);
            const std::optional<int> to = MonthOfDate(endDates[i]);
            if (!from || !to) continue;
            for (int month = *from; month <= *to; ++month)
                served[static_cast<std::size_t>(month)] = true;
        }
    }
    if (Quarter < 1 || Quarter > 4) return;
    TRSVSZVZorvSotrRec& person = m_persons[static_cast<std::size_t>(k)];
    for (int month = 3 * Quarter - 2; month <= 3 * Quarter; ++month) {
        person.SetRSVMonth(month, fileNo, served[static_cast<std::size_t>(month)], code, personNo);
    }
}

// ---- TZorvanApp -----------------------------------------------------------------------------

std::size_t TZorvanApp::QuarterFor(std::size_t d, int year, int quarter) {
    std::vector<TRSVSZVZorvRec>& quarters = m_insurers[d].Quarters;
    // An insurer has a handful of quarters: a scan is all it needs.
    for (std::size_t q = 0; q < quarters.size(); ++q) {
        if (quarters[q].Year == year && quarters[q].Quarter == quarter) return q;
    }
    TRSVSZVZorvRec& added = quarters.emplace_back();
    added.Year = year;
    added.Quarter = quarter;
    return quarters.size() - 1;
}

std::size_t TZorvanApp::QuarterForMonth(std::size_t d, TPeriod month) {
    const std::size_t q = QuarterFor(d, month.Year, stringfuncs::QuarterOfMonth(month.Month));
    if (const auto slot = SlotOf(month.Month))
        m_insurers[d].Quarters[q].Months[*slot] = month.Month;
    return q;
}

std::optional<std::pair<int, int>> RSVQuarterActedOn(const rsv1_062016::TRSV1File& file) {
    const bool initial = RSVFormType(file.InfoType) == codes::RSVInitial;
    const int code = initial ? file.Quarter : file.CorrQuarter;
    if (code != 3 && code != 6 && code != 9 && code != 12) return std::nullopt;
    return std::make_pair(initial ? file.Year : file.CorrYear, code / 3);
}

void TZorvanApp::CollectRSV(std::size_t d) {
    std::vector<std::string> startDates;
    std::vector<std::string> endDates;
    // Copy: QuarterFor may grow the insurer's lists, but never this one.
    const std::vector<int> fileIdx = m_insurers[d].RSV1FileIdx;
    std::optional<TNameCheck> names;
    if (ExtraChecks) names.emplace(m_insurers[d].Periods, m_results[d], false);
    for (const int j : fileIdx) {
        const rsv1_062016::TRSV1File& r = *m_files.RSV1[static_cast<std::size_t>(j)];
        const auto actsOn = RSVQuarterActedOn(r);
        if (!actsOn) continue;
        TRSVSZVZorvRec& quarter =
            m_insurers[d].Quarters[QuarterFor(d, actsOn->first, actsOn->second)];
        quarter.RSV1FileIdx.push_back(j);
        quarter.ExpectPersons(r.Persons.size());
        if (names) names->SetQuarter(actsOn->first, actsOn->second);
        for (std::size_t y = 0; y < r.Persons.size(); ++y) {
            const rsv1_062016::TRSVSotrRec& p = r.Persons[y];
            startDates.clear();
            endDates.clear();
            for (const rsv1_062016::TRSVStageRec& stage : p.Stages) {
                startDates.emplace_back(stage.StartDate);
                endDates.emplace_back(stage.EndDate);
            }
            quarter.AddRSVPerson(j + 1, static_cast<int>(y) + 1, p.Surname, p.FirstName,
                                 p.Patronymic, p.Snils, startDates, endDates, r.InfoType);
            if (names) names->Check(p.Snils, p.Surname, p.FirstName, p.Patronymic);
        }
        // Without the extra checks nothing reads the file's persons again: they go now, and the
        // stages after this take their memory, instead of fresh memory.
        if (!ExtraChecks) {
            m_files.RSV1[static_cast<std::size_t>(j)]->Persons =
                std::vector<rsv1_062016::TRSVSotrRec>();
        }
    }
}

void TZorvanApp::ReleaseComparedPersons() {
    if (ExtraChecks) return;
    for (const auto& file : m_files.RSV1) file->Persons = std::vector<rsv1_062016::TRSVSotrRec>();
    // A calculation compared with ПСВ keeps its persons: the ПСВ results, and the month drawn
    // from its section 3, refer to their records.
    std::vector<bool> keep(m_files.RSV2017.size(), false);
    for (std::size_t d = 0; d < m_insurers.size(); ++d) {
        for (const int j : m_insurers[d].RSV2017FileIdx) {
            const auto at = static_cast<std::size_t>(j);
            if (ComparesWithPSV(d, *m_files.RSV2017[at])) keep[at] = true;
        }
    }
    for (std::size_t j = 0; j < m_files.RSV2017.size(); ++j) {
        if (!keep[j]) m_files.RSV2017[j]->Persons = std::vector<rsv2017::TRSVPersonRec>();
    }
}

void TZorvanApp::ReleaseComparedPersons(TRSVSZVZorvRec& quarter) {
    if (!ExtraChecks) quarter.ReleasePersons();
}

TQuarterResult TZorvanApp::QuarterResult(std::size_t d, const TRSVSZVZorvRec& quarter) const {
    TQuarterResult result;
    result.Year = quarter.Year;
    result.Quarter = quarter.Quarter;
    result.Months = quarter.Months;
    if (quarter.HasRSV2017) {
        result.Against = TQuarterSource::RSV2017;
        result.Files = quarter.RSV2017FileIdx;
    } else if (!quarter.RSV1FileIdx.empty()) {
        result.Against = TQuarterSource::RSV1;
        result.Files = quarter.RSV1FileIdx;
    }
    for (const TStrakhSotrListByPer& period : m_insurers[d].Periods) {
        // Months drawn from ПСВ or section 3 are no SZV-M set.
        if (period.Year != quarter.Year || period.Source != psv::TListSource::SZVM) continue;
        const int m = period.Month - 3 * (quarter.Quarter - 1) - 1;
        if (m >= 0 && m < 3)
            result.SZVMCount[static_cast<std::size_t>(m)] = static_cast<int>(period.Count());
    }
    // The headcount the calculations state, else their people paid for the month; RSV-1: people
    // with service in the month.
    if (quarter.HasRSV2017 && quarter.HasRSVCount) {
        result.RSVCount = quarter.RSVCount;
        return result;
    }
    for (const TRSVSZVZorvSotrRec& person : quarter.Persons()) {
        for (std::size_t m = 0; m < 3; ++m) {
            const bool counted =
                quarter.HasRSV2017 ? person.InRSV2017 && person.PaidRSV2017[m] : person.InRSV[m];
            if (counted) ++result.RSVCount[m];
        }
    }
    return result;
}

void TZorvanApp::BuildComparisonRows(std::size_t d) {
    TInsurerRun& insurer = m_insurers[d];
    TInsurerResult& result = m_results[d];
    const TTexts& texts = Texts();
    for (TRSVSZVZorvRec& quarter : insurer.Quarters) {
        TQuarterResult& quarterResult = result.Quarters.emplace_back(QuarterResult(d, quarter));
        // An insurer with RSV-1 files only has no block in the protocol.
        if (!result.HasSZVM) continue;
        if (quarter.HasRSV2017) {
            quarterResult.DiffCount = BuildRSV2017Rows(d, quarter);
            ReleaseComparedPersons(quarter);
            continue;
        }
        std::vector<zorvrsvprot::TSZVRSVDiff> rows;
        heapuse::ReserveToWrite(rows, quarter.Persons().size());
        for (const TRSVSZVZorvSotrRec& person : quarter.Persons()) {
            zorvrsvprot::TSZVRSVDiff& diff = AddRow(rows, person);
            diff.InRSV = person.InRSV;
            for (std::size_t m = 0; m < 3; ++m) {
                diff.RSVText[m] = ReferenceText(person.RSVRefs[m], texts.RSVLetters);
            }
            if (diff.InSZVM != diff.InRSV) ++quarterResult.DiffCount;
        }
        if (ExtraChecks) quarterResult.DiffCount = NoteQuarterFixes(d, quarter, rows);
        ReleaseComparedPersons(quarter);
        if (!rows.empty()) {
            m_shortProt.AddSZVRSVDiffs(result.Inn, quarter.Year, quarter.Quarter, std::move(rows));
        }
    }
}

int TZorvanApp::BuildRSV2017Rows(std::size_t d, const TRSVSZVZorvRec& quarter) {
    const TTexts& texts = Texts();
    const std::string& inn = m_results[d].Inn;
    int diffCount = 0;
    std::vector<zorvrsvprot::TSZVRSVDiff> rows;
    heapuse::ReserveToWrite(rows, quarter.Persons().size());
    for (const TRSVSZVZorvSotrRec& person : quarter.Persons()) {
        zorvrsvprot::TSZVRSVDiff& diff = AddRow(rows, person);
        TPresenceRefs paidRef;
        if (person.RSV2017Repeat) paidRef.push_back(*person.RSV2017Repeat);
        if (person.InRSV2017) paidRef.push_back(person.RSV2017Ref);
        // A calculation that lists the person twice says nothing sure of them: every month
        // differs, and the cells name both records.
        if (person.RSV2017Repeat) {
            const std::string text = texts.Repeated + ReferenceText(paidRef, texts.RSVLetters);
            for (std::size_t m = 0; m < 3; ++m) diff.RSVText[m] = text;
            diff.Differs = true;
            continue;
        }
        const std::string paidText = ReferenceText(paidRef, texts.RSVLetters);
        // A month differs when the person is in SZV-M but missing from section 3, or paid there
        // but missing from SZV-M; listed and unpaid, or a withdrawn record of zero sums, is not.
        bool differs = false;
        for (std::size_t m = 0; m < 3; ++m) {
            const bool paid = person.PaidRSV2017[m];
            diff.InRSV[m] = paid;
            if (person.InRSV2017) diff.RSVText[m] = paid ? paidText : texts.Unpaid;
            if ((person.InSZVM[m] && !person.InRSV2017) || (paid && !person.InSZVM[m])) {
                differs = true;
            }
        }
        diff.Differs = differs;
        if (differs) ++diffCount;
    }
    if (ExtraChecks) diffCount = NoteQuarterFixes(d, quarter, rows);
    if (rows.empty()) return diffCount;
    m_shortProt.AddSZVRSVDiffs(inn, quarter.Year, quarter.Quarter, std::move(rows));

    zorvrsvprot::TRSV2017QuarterNote note;
    for (const int j : quarter.RSV2017FileIdx) {
        note.FileNames.push_back(m_files.RSV2017[static_cast<std::size_t>(j)]->FileName);
    }
    for (const TStrakhSotrListByPer& period : m_insurers[d].Periods) {
        if (period.Year != quarter.Year || period.Source != psv::TListSource::SZVM ||
            stringfuncs::QuarterOfMonth(period.Month) != quarter.Quarter) {
            continue;
        }
        if (const auto slot = SlotOf(period.Month)) {
            note.HasSZVM[*slot] = true;
            note.SZVMCount[*slot] = static_cast<int>(period.Count());
        }
    }
    note.HasRSVCount = quarter.HasRSVCount;
    note.RSVCount = quarter.RSVCount;
    m_shortProt.SetRSV2017Note(inn, quarter.Year, quarter.Quarter, std::move(note));
    return diffCount;
}

void TZorvanApp::HandOverResult(std::size_t d) {
    const TInsurerResult& result = m_results[d];
    if (!result.HasSZVM && !result.HasPSV) return;
    if (!result.Compared) {
        m_shortProt.SetNotCompared(result.Inn);
        return;
    }
    m_shortProt.SetPeriods(result.Inn, result.Prev.Year, result.Prev.Month, result.Last.Year,
                           result.Last.Month);
    m_shortProt.SetLastCount(result.Inn, result.LastCount);
    const auto form = [](psv::TListSource source) {
        static const std::string szvm;
        static const std::string psv = cp1251::FromUtf8("ПСВ");
        static const std::string rsv = cp1251::FromUtf8("разделе 3 РСВ");
        return source == psv::TListSource::PSV ? psv : source == psv::TListSource::RSV ? rsv : szvm;
    };
    if (result.PrevSource != psv::TListSource::SZVM ||
        result.LastSource != psv::TListSource::SZVM) {
        m_shortProt.SetPeriodForms(result.Inn, form(result.PrevSource), form(result.LastSource));
    }
}

}  // namespace tarvello::zorvan
