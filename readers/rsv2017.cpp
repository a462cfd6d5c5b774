/*
 * Reads one calculation of insurance contributions into the fields of a TRSV2017File. Load clears
 * the object and names the file; Read then checks the form and takes the header and the payer
 * before the headcount and the persons. The order matters: the quarter and the correction number
 * from the header decide how the persons' months and annulment marks are read. A fault in the
 * form, header or payer goes through Fail and ends the read, a faulty person goes to Errors and is
 * left out, and a doubtful value goes to Warnings. Repeated СНИЛС are marked last, when the list
 * of persons is complete.
 */
#include "readers/rsv2017.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "readers/readerkit.h"
#include "text/cp1251.h"
#include "text/heapuse.h"
#include "text/stringfuncs.h"
#include "text/xmlwork.h"

namespace tarvello::rsv2017 {

namespace {

using readerkit::Attr;
using readerkit::Child;
using readerkit::FindAttr;
using readerkit::IsSnilsShaped;
using readerkit::JoinGiven;
using readerkit::ParseCount;

using xmlwork::TXMLElement;

// Names and messages as windows-1251, built on first use (never during static initialisation).
struct TTexts {
    std::string Root = cp1251::FromUtf8("Файл");
    std::string FormatVersion = cp1251::FromUtf8("ВерсФорм");
    std::string Document = cp1251::FromUtf8("Документ");
    std::string Knd = cp1251::FromUtf8("КНД");
    std::string ThisKnd = "1151111";
    std::string DocDate = cp1251::FromUtf8("ДатаДок");
    std::string CorrNumber = cp1251::FromUtf8("НомКорр");
    std::string Period = cp1251::FromUtf8("Период");
    std::string Year = cp1251::FromUtf8("ОтчетГод");
    std::string Payer = cp1251::FromUtf8("СвНП");
    std::string Organisation = cp1251::FromUtf8("НПЮЛ");
    std::string Entrepreneur = cp1251::FromUtf8("НПИП");
    std::string PrivatePerson = cp1251::FromUtf8("НПФЛ");
    std::string OrgInn = cp1251::FromUtf8("ИННЮЛ");
    std::string Kpp = cp1251::FromUtf8("КПП");
    std::string OrgName = cp1251::FromUtf8("НаимОрг");
    std::string PersonInn = cp1251::FromUtf8("ИННФЛ");
    std::string Calculation = cp1251::FromUtf8("РасчетСВ");
    std::string Obligations = cp1251::FromUtf8("ОбязПлатСВ");
    std::string PerTariff = cp1251::FromUtf8("РасчСВ_ОПС_ОМС");
    std::string Tariff = cp1251::FromUtf8("ТарифПлат");
    std::string Pension = cp1251::FromUtf8("РасчСВ_ОПС");           // the first versions
    std::string PensionHealth = cp1251::FromUtf8("РасчСВ_ОПСОМС");  // the later versions
    std::string Insured = cp1251::FromUtf8("КолСтрахЛицВс");
    std::string Months[3] = {cp1251::FromUtf8("Кол1Посл3М"), cp1251::FromUtf8("Кол2Посл3М"),
                             cp1251::FromUtf8("Кол3Посл3М")};
    std::string Person = cp1251::FromUtf8("ПерсСвСтрахЛиц");
    std::string Number = cp1251::FromUtf8("Номер");
    std::string Annulled = cp1251::FromUtf8("ПрАннулир");
    std::string PersonData = cp1251::FromUtf8("ДанФЛПолуч");
    std::string Snils = cp1251::FromUtf8("СНИЛС");
    std::string FIO = cp1251::FromUtf8("ФИО");
    std::string Surname = cp1251::FromUtf8("Фамилия");
    std::string FirstName = cp1251::FromUtf8("Имя");
    std::string Patronymic = cp1251::FromUtf8("Отчество");
    std::string PaymentsBlock = cp1251::FromUtf8("СвВыплСВОПС");
    std::string Payments = cp1251::FromUtf8("СвВыпл");
    std::string MonthRow = cp1251::FromUtf8("СвВыплМК");
    std::string Month = cp1251::FromUtf8("Месяц");
    std::string Sum = cp1251::FromUtf8("СумВыпл");

    // Why a file is not read.
    std::string CannotRead = cp1251::FromUtf8("Не удалось прочитать файл.");
    std::string CannotParse =
        cp1251::FromUtf8("Файл содержит форматные ошибки. Чтение невозможно.");
    std::string NotThisReport =
        cp1251::FromUtf8("Файл не является расчётом по страховым взносам (КНД 1151111).");
    std::string OtherKndBefore = cp1251::FromUtf8(
        "Файл не является расчётом по страховым "
        "взносам: форма по КНД ");
    std::string OtherKndAfter = cp1251::FromUtf8(" вместо 1151111.");
    std::string BadPeriodBefore = cp1251::FromUtf8("Неизвестный код отчётного периода \"");
    std::string BadYearBefore = cp1251::FromUtf8("Неверно указан отчётный год \"");
    std::string BadCorrBefore = cp1251::FromUtf8("Неверно указан номер корректировки \"");
    std::string ValueAfter = cp1251::FromUtf8("\". Чтение невозможно.");
    std::string NoInn =
        cp1251::FromUtf8("Не указан ИНН плательщика страховых взносов. Чтение невозможно.");
    std::string OutOfMemory = cp1251::FromUtf8("Недостаточно памяти для чтения файла.");
    std::string TwoPayers = cp1251::FromUtf8(
        "Плательщик страховых взносов указан более одного раза (НПЮЛ, НПИП, НПФЛ). Чтение "
        "невозможно.");

    // Problems of the headcount.
    std::string HeadcountBefore = cp1251::FromUtf8("Численность застрахованных лиц ");
    std::string HeadcountTariff = cp1251::FromUtf8("\" (тариф \"");
    std::string HeadcountNotCount = cp1251::FromUtf8(
        "\") не является целым неотрицательным числом (до 9 цифр) и принята равной 0.");

    // Problems of one person.
    std::string NotRead = cp1251::FromUtf8(" не прочитаны: ");
    std::string NoPersonData = cp1251::FromUtf8("нет сведений о физическом лице (ДанФЛПолуч).");
    std::string BadSnils = cp1251::FromUtf8("СНИЛС не указан или указан неверно.");
    std::string NoSurname = cp1251::FromUtf8("не указана фамилия.");
    std::string RowSkipped = cp1251::FromUtf8(": строка выплат пропущена, месяц \"");
    std::string RowSkippedAfter = cp1251::FromUtf8("\" не относится к кварталу.");
    std::string NotASum = cp1251::FromUtf8(": сумма выплат \"");
    std::string NotASumAfter =
        cp1251::FromUtf8("\" не является десятичным числом, выплата не учтена.");
    std::string NegativeSum = cp1251::FromUtf8(": отрицательная сумма выплат \"");
    std::string NegativeSumAfter = cp1251::FromUtf8("\", выплата не учтена.");
    std::string ForMonth = cp1251::FromUtf8("\" за месяц \"");
    std::string AnnulledInPrimary = cp1251::FromUtf8(
        ": признак аннулирования (ПрАннулир) в первичном расчёте недопустим, сведения учтены.");
    std::string Repeats = cp1251::FromUtf8(": СНИЛС повторяет сведения о лице № ");
    std::string RepeatsAfter =
        cp1251::FromUtf8(". Ни одни из этих сведений не сверяются: лицо показано как расхождение.");
};

const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

// The 11 digits of a СНИЛС-shaped text as one number: equal for both forms of one СНИЛС.
std::uint64_t SnilsKey(std::string_view snils) {
    // Eleven digits reach 99999999999, beyond 32 bits, hence the 64-bit key. "123-456-789 01" and
    // "123-456-789-01" both give 12345678901, as the separators are passed over.
    std::uint64_t key = 0;
    for (const char c : snils) {
        if (c >= '0' && c <= '9') key = key * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return key;
}

// "Сведения о лице № 3 (Иванов Иван, СНИЛС 123-456-789 01)": the person as far as it was read.
std::string PersonTitle(const TRSVPersonRec& person) {
    return readerkit::PersonTitle(person.Number, person.Surname, person.FirstName,
                                  person.Patronymic, person.Snils);
}

}  // namespace

// Each quarter answers to three codes: 31, 52 and 84 all give 2. The 0 for an unknown code is what
// ReadHeader tests to refuse the file.
int QuarterOfPeriodCode(int code) {
    switch (code) {
        case 21:
        case 51:
        case 83:
            return 1;
        case 31:
        case 52:
        case 84:
            return 2;
        case 33:
        case 53:
        case 85:
            return 3;
        case 34:
        case 90:
        case 86:
            return 4;
        default:
            return 0;
    }
}

// One paid row is enough, even when other rows of the month are not paid. The month is a calendar
// number, 1 to 12, as ReadPayments stores it.
bool TRSVPersonRec::PaidIn(int month) const {
    for (const TRSVPayRec& row : Payments) {
        if (row.Month == month && row.Paid) return true;
    }
    return false;
}

// Counts rows without a payment too: a month whose only sum is zero or unreadable has a row here
// but is not paid in PaidIn.
bool TRSVPersonRec::HasRowIn(int month) const {
    for (const TRSVPayRec& row : Payments) {
        if (row.Month == month) return true;
    }
    return false;
}

std::int64_t TRSVPersonRec::SumIn(int month) const {
    // Held at the limit rather than wrapped: a hostile file may repeat the largest sum.
    std::int64_t sum = 0;
    for (const TRSVPayRec& row : Payments) {
        if (row.Month != month) continue;
        // The builtin reports overflow instead of letting the signed sum run into undefined
        // behaviour. An addition can overflow only when both values have the same sign, so the
        // sign of the row tells which limit was passed; later rows are not looked at.
        if (__builtin_add_overflow(sum, row.Sum, &sum)) {
            return row.Sum < 0 ? std::numeric_limits<std::int64_t>::min()
                               : std::numeric_limits<std::int64_t>::max();
        }
    }
    return sum;
}

void TRSV2017File::Clear() { *this = TRSV2017File{}; }

namespace {

// Marks each record that repeats the СНИЛС of an earlier one (RepeatOf) and names the pair in
// the errors. An annulling record only withdraws the earlier calculations' record, so it may
// stand beside the new record of the same person.
void MarkRepeatedSnils(TRSV2017File& file) {
    // Pairs of СНИЛС key and index in Persons. Sorting them finds the repeats without comparing
    // each record with every other.
    std::vector<std::pair<std::uint64_t, int>> keys;
    heapuse::ReserveToWrite(keys, file.Persons.size());
    for (std::size_t i = 0; i < file.Persons.size(); ++i) {
        if (file.Persons[i].Annulled) continue;
        keys.emplace_back(SnilsKey(file.Persons[i].Snils), static_cast<int>(i));
    }
    // By key, then by position: the first of each run is the earliest record.
    std::sort(keys.begin(), keys.end());
    std::vector<int> repeats;
    std::size_t first = 0;
    // Example: records 0, 4 and 7 share a key. They sort next to each other, first stays at the
    // pair of record 0, and both others get RepeatOf 0, so 7 points to 0 and not to 4. The scan
    // starts at 1, since the first pair has none before it; with an empty list it does not run.
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (keys[i].first != keys[first].first) {
            first = i;
            continue;
        }
        file.Persons[static_cast<std::size_t>(keys[i].second)].RepeatOf = keys[first].second;
        repeats.push_back(keys[i].second);
    }
    // The repeats were found in key order; sorted by index, their errors follow the file.
    std::sort(repeats.begin(), repeats.end());
    const TTexts& t = Texts();
    for (const int at : repeats) {
        const TRSVPersonRec& person = file.Persons[static_cast<std::size_t>(at)];
        // RepeatOf is an index into Persons, while the message gives the record's Number, which
        // may differ. The repeated record itself stays in the list.
        const TRSVPersonRec& earlier = file.Persons[static_cast<std::size_t>(person.RepeatOf)];
        file.Errors.push_back(PersonTitle(person) + t.Repeats + std::to_string(earlier.Number) +
                              t.RepeatsAfter);
    }
}

}  // namespace

bool TRSV2017File::LoadFromFile(const std::filesystem::path& path) {
    return Load(xmlwork::TXMLSource::File(path));
}

bool TRSV2017File::LoadFromBytes(std::string_view bytes, std::string_view fileName) {
    return Load(xmlwork::TXMLSource::Bytes(bytes, fileName));
}

bool TRSV2017File::Load(const xmlwork::TXMLSource& source) {
    try {
        Clear();
        // Named by the file's own name, as the other reports are: its "ИдФайл" may be anything.
        FileName = source.Name(false);
        xmlwork::TXMLFile xml;
        const bool loaded = source.LoadInto(xml, xmlwork::TFileCoding::Windows1251);
        return Read(xml, loaded);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to stand first; after the
        // general one it would not be reached.
        return Fail(Texts().OutOfMemory);
    } catch (const std::exception&) {
        return Fail(Texts().CannotRead);
    }
}

// Answers false in every case, so that a caller can refuse the file and leave in one return
// statement.
bool TRSV2017File::Fail(std::string reason) {
    // A refused file keeps nothing it read.
    Persons = std::vector<TRSVPersonRec>();
    ErrorText = std::move(reason);
    return false;
}

bool TRSV2017File::Read(xmlwork::TXMLFile& xml, bool loaded) {
    const TTexts& t = Texts();
    const bool parsed = loaded && xml.ParseReleasingText();
    XMLStatus = xml.Status;
    XMLOffset = xml.Offset;
    // Tested first, because a lack of memory can also leave loaded or parsed false and would then
    // be taken for a bad file.
    if (XMLStatus == xmlwork::TXMLStatus::OutOfMemory) return Fail(t.OutOfMemory);
    if (!loaded) return Fail(t.CannotRead);
    if (!parsed) return Fail(t.CannotParse);
    const TXMLElement* root = xml.Root;
    if (root == nullptr || !xmlwork::HasName(*root, t.Root, xmlwork::TNameMatch::Exact)) {
        return Fail(t.NotThisReport);
    }
    const TXMLElement* doc = Child(*root, t.Document);
    if (doc == nullptr) return Fail(t.NotThisReport);
    if (!ReadHeader(*root, *doc)) return false;
    if (!ReadPayer(*doc)) return false;
    // Covers a missing payer block as well: ReadPayer answers true for it and leaves Inn empty.
    if (Inn.empty()) return Fail(t.NoInn);

    const TXMLElement* calc = Child(*doc, t.Calculation);
    if (calc == nullptr) return true;
    int position = 0;
    // Every child but the obligations is nearly always a person: room for them at once
    // instead of doubling (each doubling leaves up to half the list unused).
    heapuse::ReserveToWrite(Persons, calc->Children().size());
    for (const TXMLElement* item : calc->Children()) {
        if (item->Name() == t.Obligations) {
            ReadHeadcount(*item);
            continue;
        }
        if (item->Name() != t.Person) continue;
        // The position counts the person elements, also those that end up left out, and nothing
        // else; ReadPerson falls back on it when the number is missing.
        ReadPerson(*item, ++position);
    }
    MarkRepeatedSnils(*this);
    return true;
}

bool TRSV2017File::ReadHeader(const TXMLElement& root, const TXMLElement& doc) {
    const TTexts& t = Texts();
    // Checked before any other value, so that another form is refused by its own number rather
    // than for some value it writes in its own way.
    const std::string knd = Attr(doc, t.Knd);
    if (knd != t.ThisKnd) return Fail(t.OtherKndBefore + knd + t.OtherKndAfter);

    FormatVersion = Attr(root, t.FormatVersion);
    DocDate = Attr(doc, t.DocDate);
    const std::string period = Attr(doc, t.Period);
    const std::optional<int> periodCode = ParseCount(period);
    // Text that is no count and a count that is no known code both end as 0, so one test refuses
    // both. Beyond that test periodCode is sure to hold a value. "33" gives quarter 3.
    Quarter = periodCode ? QuarterOfPeriodCode(*periodCode) : 0;
    if (Quarter == 0) return Fail(t.BadPeriodBefore + period + t.ValueAfter);
    PeriodCode = *periodCode;
    const std::string year = Attr(doc, t.Year);
    const std::optional<int> yearValue = year.size() == 4 ? ParseCount(year) : std::nullopt;
    if (!yearValue) return Fail(t.BadYearBefore + year + t.ValueAfter);
    Year = *yearValue;
    const std::string corr = Attr(doc, t.CorrNumber);
    // A missing attribute is an empty text and so no count: the file is refused, not taken for the
    // primary 0.
    const std::optional<int> corrValue = ParseCount(corr);
    if (!corrValue) return Fail(t.BadCorrBefore + corr + t.ValueAfter);
    CorrNumber = *corrValue;
    return true;
}

bool TRSV2017File::ReadPayer(const TXMLElement& doc) {
    const TTexts& t = Texts();
    if (const TXMLElement* payer = Child(doc, t.Payer)) {
        // One payer a file: with two, whose calculation it is cannot be told.
        int payers = 0;
        // Counted before anything is taken, so a file with two payers is refused without a mixture
        // of both in the fields.
        for (const TXMLElement* kind : payer->Children()) {
            if (kind->Name() == t.Organisation || kind->Name() == t.Entrepreneur ||
                kind->Name() == t.PrivatePerson) {
                ++payers;
            }
        }
        if (payers > 1) return Fail(t.TwoPayers);
        for (const TXMLElement* kind : payer->Children()) {
            if (kind->Name() == t.Organisation) {
                Inn = Attr(*kind, t.OrgInn);
                Kpp = Attr(*kind, t.Kpp);
                OrgName = Attr(*kind, t.OrgName);
            } else if (kind->Name() == t.Entrepreneur || kind->Name() == t.PrivatePerson) {
                Inn = Attr(*kind, t.PersonInn);
                // The name block is "ФИОИП" or, for a private person, its own kind.
                for (const TXMLElement* part : kind->Children()) {
                    // The first child with a surname is taken for the name, whatever the child is
                    // called; the loop stops there, so a later one cannot replace it.
                    const std::string surname = Attr(*part, t.Surname);
                    if (surname.empty()) continue;
                    OrgName =
                        JoinGiven(surname, Attr(*part, t.FirstName), Attr(*part, t.Patronymic));
                    break;
                }
            }
        }
    }
    return true;
}

void TRSV2017File::ReadHeadcount(const TXMLElement& obligations) {
    const TTexts& t = Texts();
    // The headcount of a month is the sum over every tariff's block.
    for (const TXMLElement* tariff : obligations.Children()) {
        if (tariff->Name() != t.PerTariff) continue;
        const TXMLElement* block = Child(*tariff, t.Pension);
        // The older name of the block is tried first, the newer one only when it is missing; they
        // are not added together.
        if (block == nullptr) block = Child(*tariff, t.PensionHealth);
        const TXMLElement* insured = block != nullptr ? Child(*block, t.Insured) : nullptr;
        if (insured == nullptr) continue;
        // Set by the block alone, even when its numbers are missing or bad, so zero counts can be
        // told from no headcount at all.
        HasHeadcount = true;
        for (std::size_t m = 0; m < 3; ++m) {
            // FindAttr and not Attr: a missing month is passed over in silence, while an empty one
            // is no count and gets a warning.
            const std::optional<std::string> text = FindAttr(*insured, t.Months[m]);
            if (!text) continue;
            const std::optional<int> count = ParseCount(*text);
            if (count) {
                Headcount[m] += *count;
            } else {
                Warnings.push_back(t.HeadcountBefore + t.Months[m] + " \"" + *text +
                                   t.HeadcountTariff + Attr(*tariff, t.Tariff) +
                                   t.HeadcountNotCount);
            }
        }
    }
}

// Fills the record as far as it goes before judging it, so that the title in an error can give the
// name and СНИЛС already read. A record with a problem does not reach Persons.
void TRSV2017File::ReadPerson(const TXMLElement& item, int position) {
    const TTexts& t = Texts();
    TRSVPersonRec person;
    const std::optional<int> number = ParseCount(Attr(item, t.Number));
    // Number 0 counts as not given: with "0", or text that is no count, the fifth person element
    // becomes number 5.
    person.Number = number && *number > 0 ? *number : position;
    const bool annulling = Attr(item, t.Annulled) == "1";
    // The mark is kept for a corrective calculation only. In a primary one it is dropped here, and
    // the warning below waits until the record is known to be kept.
    person.Annulled = annulling && CorrNumber > 0;
    std::string problem;
    const TXMLElement* data = Child(item, t.PersonData);
    if (data == nullptr) {
        problem = t.NoPersonData;
    } else {
        person.Snils = Attr(*data, t.Snils);
        person.Inn = Attr(*data, t.PersonInn);
        if (const TXMLElement* fio = Child(*data, t.FIO)) {
            person.Surname = Attr(*fio, t.Surname);
            person.FirstName = Attr(*fio, t.FirstName);
            person.Patronymic = Attr(*fio, t.Patronymic);
        }
        if (!IsSnilsShaped(person.Snils)) {
            problem = t.BadSnils;
        } else if (person.Surname.empty()) {
            problem = t.NoSurname;
        }
    }
    if (!problem.empty()) {
        Errors.push_back(PersonTitle(person) + t.NotRead + problem);
        return;
    }
    if (annulling && !person.Annulled) {
        Warnings.push_back(PersonTitle(person) + t.AnnulledInPrimary);
    }
    // Comes after the checks, so no warnings about payments are given for a person who is left
    // out.
    ReadPayments(item, person);
    Persons.push_back(std::move(person));
}

void TRSV2017File::ReadPayments(const TXMLElement& item, TRSVPersonRec& person) {
    const TTexts& t = Texts();
    // First calendar month of the quarter: 3 * 2 - 2 = 4 for the second, 10 for the fourth.
    // Quarter is 1 to 4 here, as ReadHeader has refused anything else.
    const int firstMonth = 3 * Quarter - 2;
    const TXMLElement* block = Child(item, t.PaymentsBlock);
    const TXMLElement* payments = block != nullptr ? Child(*block, t.Payments) : nullptr;
    if (payments == nullptr) return;
    for (const TXMLElement* row : payments->Children()) {
        if (row->Name() != t.MonthRow) continue;
        // A calendar month of the quarter is that month; otherwise 1..3 is the
        // position within the quarter, as the later versions write it.
        const std::string monthText = Attr(*row, t.Month);
        const std::optional<int> value = ParseCount(monthText);
        int month = 0;
        // In the second quarter (firstMonth 4) "05" is May as it stands, while "2" goes to the
        // next case and gives 4 + 2 - 1 = 5, May as well. Beyond the first quarter the two ranges
        // do not meet; in the first they coincide.
        if (value && *value >= firstMonth && *value < firstMonth + 3) {
            month = *value;
        } else if (value && *value >= 1 && *value <= 3) {
            month = firstMonth + *value - 1;
        } else {
            Warnings.push_back(PersonTitle(person) + t.RowSkipped + monthText + t.RowSkippedAfter);
            continue;
        }
        // Only a plain decimal sum above zero is a payment.
        const std::string sum = Attr(*row, t.Sum);
        const std::optional<std::int64_t> kopecks = stringfuncs::ParseSum(sum);
        // Neither warning drops the row: it is still stored below, so HasRowIn sees the month.
        if (!kopecks) {
            Warnings.push_back(PersonTitle(person) + t.NotASum + sum + t.ForMonth + monthText +
                               t.NotASumAfter);
        } else if (*kopecks < 0) {
            Warnings.push_back(PersonTitle(person) + t.NegativeSum + sum + t.ForMonth + monthText +
                               t.NegativeSumAfter);
        }
        // Unreadable text becomes 0; zero and negative sums are stored as they are. In all these
        // cases Paid is false. A month written twice gives two rows, which SumIn adds up.
        const std::int64_t kopecksOrZero = kopecks.value_or(0);
        person.Payments.push_back(TRSVPayRec{month, kopecksOrZero > 0, kopecksOrZero});
    }
}

}  // namespace tarvello::rsv2017
