/*
 * Reads one monthly personal data file for the tax service (ПСВ, form 1151162) from disk or memory
 * into a TPSVFile. Both loaders go through Load, which resets the object, fetches the content and
 * turns exceptions into an error text. Read then checks the form, the header, the payer and the
 * persons, in that order. A problem before the persons ends the reading with false and ErrorText;
 * a problem of one person costs only that person or their sum and goes to Errors or Warnings.
 * Names, attributes and messages are compared and joined as windows-1251 bytes from one shared
 * table.
 */
#include "readers/psv2023.h"

#include <exception>
#include <new>
#include <optional>

#include "readers/readerkit.h"
#include "text/cp1251.h"
#include "text/heapuse.h"
#include "text/stringfuncs.h"
#include "text/xmlwork.h"

namespace tarvello::psv2023 {

namespace {

using readerkit::Attr;
using readerkit::Child;
using readerkit::IsSnilsShaped;
using readerkit::JoinGiven;
using readerkit::ParseCount;

using xmlwork::TXMLElement;

// Names and messages as windows-1251, built on first use (never during static initialisation).
struct TTexts {
    std::string Root = cp1251::FromUtf8("Файл");
    std::string FileId = cp1251::FromUtf8("ИдФайл");
    std::string ProgramVersion = cp1251::FromUtf8("ВерсПрог");
    std::string FormatVersion = cp1251::FromUtf8("ВерсФорм");
    std::string Document = cp1251::FromUtf8("Документ");
    std::string Knd = cp1251::FromUtf8("КНД");
    // Digits are the same bytes in windows-1251, so this needs no conversion.
    std::string ThisKnd = "1151162";
    std::string DocDate = cp1251::FromUtf8("ДатаДок");
    std::string CorrNumber = cp1251::FromUtf8("НомКорр");
    std::string Period = cp1251::FromUtf8("Период");
    std::string Year = cp1251::FromUtf8("ОтчетГод");
    std::string Payer = cp1251::FromUtf8("СвНП");
    std::string Organisation = cp1251::FromUtf8("НПЮЛ");
    std::string Individual = cp1251::FromUtf8("НПФЛ");
    std::string OrgInn = cp1251::FromUtf8("ИННЮЛ");
    std::string Kpp = cp1251::FromUtf8("КПП");
    std::string OrgName = cp1251::FromUtf8("НаимОрг");
    std::string PersonInn = cp1251::FromUtf8("ИННФЛ");
    std::string Ogrnip = cp1251::FromUtf8("ОГРНИП");
    std::string Person = cp1251::FromUtf8("ПерсСвФЛ");
    std::string Annulled = cp1251::FromUtf8("ПрАннулир");
    std::string Snils = cp1251::FromUtf8("СНИЛС");
    std::string Sum = cp1251::FromUtf8("СумВыпл");
    std::string FIO = cp1251::FromUtf8("ФИО");
    std::string Surname = cp1251::FromUtf8("Фамилия");
    std::string FirstName = cp1251::FromUtf8("Имя");
    std::string Patronymic = cp1251::FromUtf8("Отчество");

    // Why a file is not read.
    std::string CannotRead = cp1251::FromUtf8("Не удалось прочитать файл.");
    std::string OutOfMemory = cp1251::FromUtf8("Недостаточно памяти для чтения файла.");
    std::string CannotParse =
        cp1251::FromUtf8("Файл содержит форматные ошибки. Чтение невозможно.");
    std::string NotThisReport = cp1251::FromUtf8(
        "Файл не является персонифицированными сведениями о физических лицах (КНД 1151162).");
    std::string OtherKndBefore = cp1251::FromUtf8(
        "Файл не является персонифицированными сведениями о физических лицах: форма по КНД ");
    std::string OtherKndAfter = cp1251::FromUtf8(" вместо 1151162.");
    // This text and the next two end with an opening quote, which ValueAfter closes: the year "23"
    // is shown between the two pieces as the file gives it.
    std::string BadPeriodBefore = cp1251::FromUtf8("Неизвестный код отчётного периода \"");
    std::string BadYearBefore = cp1251::FromUtf8("Неверно указан отчётный год \"");
    std::string BadCorrBefore = cp1251::FromUtf8("Неверно указан номер корректировки \"");
    std::string ValueAfter = cp1251::FromUtf8("\". Чтение невозможно.");
    std::string NoInn =
        cp1251::FromUtf8("Не указан ИНН плательщика страховых взносов. Чтение невозможно.");

    // Problems of one person.
    std::string NotRead = cp1251::FromUtf8(" не прочитаны: ");
    std::string BadSnils = cp1251::FromUtf8("СНИЛС не указан или указан неверно.");
    std::string NoName = cp1251::FromUtf8("не указаны ни фамилия, ни имя.");
    // Follows the person's title directly, without NotRead, because the person is kept and only
    // the sum is dropped.
    std::string BadSumBefore = cp1251::FromUtf8(": сумма выплат \"");
    std::string BadSumAfter =
        cp1251::FromUtf8("\" указана неверно, выплаты месяца считаются равными нулю.");
};

// The table is built by the first call and shared afterwards, so references and pointers into it
// stay valid while a file is read.
const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

// "Сведения о лице № 3 (Иванов Иван, СНИЛС 123-456-789 01)": the person as far as it was read.
std::string PersonTitle(const TPSVPersonRec& person) {
    return readerkit::PersonTitle(person.Number, person.Surname, person.FirstName,
                                  person.Patronymic, person.Snils);
}

}  // namespace

// Gives the month 1..12, or 0 for a code it doesn't know. May, for example, is "05", "75" (75 -
// 70) or "BD" (1 * 3 + 1 + 1).
int MonthOfPeriodCode(std::string_view code) {
    // Keeps the two index reads below in range; "5" without its leading zero is therefore unknown.
    if (code.size() != 2) return 0;
    const char a = code[0];
    const char b = code[1];
    if (a >= '0' && a <= '9' && b >= '0' && b <= '9') {
        const int value = (a - '0') * 10 + (b - '0');
        if (value >= 1 && value <= 12) return value;
        if (value >= 71 && value <= 82) return value - 70;
        return 0;
    }
    // Deregistration of an entrepreneur: A..D is the quarter, C..E the month within it.
    if (a >= 'A' && a <= 'D' && b >= 'C' && b <= 'E') return (a - 'A') * 3 + (b - 'C') + 1;
    return 0;
}

// Assigning a fresh object resets every field to its initial value, so a new field needs no line
// here.
void TPSVFile::Clear() { *this = TPSVFile{}; }

bool TPSVFile::LoadFromFile(const std::filesystem::path& path) {
    return Load(xmlwork::TXMLSource::File(path));
}

bool TPSVFile::LoadFromBytes(std::string_view bytes, std::string_view fileName) {
    return Load(xmlwork::TXMLSource::Bytes(bytes, fileName));
}

// After false, ErrorText says why, and the fields filled before the failure keep their values.
bool TPSVFile::Load(const xmlwork::TXMLSource& source) {
    const TTexts& t = Texts();
    try {
        // Must come first: Read appends to Persons, Errors and Warnings, so a reused object would
        // otherwise mix two files. It also empties FileName, which is set next so that a file that
        // fails still has its name.
        Clear();
        FileName = source.Name(false);
        xmlwork::TXMLFile xml;
        if (!source.LoadInto(xml, xmlwork::TFileCoding::Windows1251)) {
            // The parser object is local, so its status and offset are copied before it goes.
            XMLStatus = xml.Status;
            XMLOffset = xml.Offset;
            ErrorText =
                XMLStatus == xmlwork::TXMLStatus::OutOfMemory ? t.OutOfMemory : t.CannotRead;
            return false;
        }
        return Read(xml);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is itself a std::exception, so this handler has to stand before the
        // general one.
        ErrorText = t.OutOfMemory;
        return false;
    } catch (const std::exception&) {
        ErrorText = t.CannotRead;
        return false;
    }
}

bool TPSVFile::Read(xmlwork::TXMLFile& xml) {
    const TTexts& t = Texts();
    // Stores the reason and yields false, so that each check can end the reading in one return
    // statement.
    const auto fail = [this](std::string reason) {
        ErrorText = std::move(reason);
        return false;
    };

    const bool parsed = xml.ParseReleasingText();
    // Copied before any check can return, so the caller has them for a failed parse too.
    XMLStatus = xml.Status;
    XMLOffset = xml.Offset;
    // Tested before the parse result; otherwise a lack of memory would be reported as format
    // errors in the file.
    if (XMLStatus == xmlwork::TXMLStatus::OutOfMemory) return fail(t.OutOfMemory);
    if (!parsed) return fail(t.CannotParse);
    const TXMLElement* root = xml.Root;
    if (root == nullptr || root->Name() != t.Root) return fail(t.NotThisReport);
    const TXMLElement* doc = Child(*root, t.Document);
    if (doc == nullptr) return fail(t.NotThisReport);
    Knd = Attr(*doc, t.Knd);
    // The number found is already stored in Knd, and the message quotes it.
    if (Knd != t.ThisKnd) return fail(t.OtherKndBefore + Knd + t.OtherKndAfter);

    FileId = Attr(*root, t.FileId);
    ProgramVersion = Attr(*root, t.ProgramVersion);
    FormatVersion = Attr(*root, t.FormatVersion);
    DocDate = Attr(*doc, t.DocDate);
    PeriodCode = Attr(*doc, t.Period);
    Month = MonthOfPeriodCode(PeriodCode);
    if (Month == 0) return fail(t.BadPeriodBefore + PeriodCode + t.ValueAfter);
    const std::string year = Attr(*doc, t.Year);
    // The length is checked first, so "23" and "02023" are both refused whatever number they would
    // give.
    const std::optional<int> yearValue = year.size() == 4 ? ParseCount(year) : std::nullopt;
    if (!yearValue || *yearValue < FirstYear) return fail(t.BadYearBefore + year + t.ValueAfter);
    Year = *yearValue;
    const std::string corr = Attr(*doc, t.CorrNumber);
    // Zero is a valid value, the primary file, so the test below asks whether there is a number,
    // not whether it is nonzero.
    const std::optional<int> corrValue = ParseCount(corr);
    if (!corrValue) return fail(t.BadCorrBefore + corr + t.ValueAfter);
    CorrNumber = *corrValue;

    if (const TXMLElement* payer = Child(*doc, t.Payer)) {
        // If several elements match, the last one decides EmployerIsPerson and Inn.
        for (const TXMLElement* kind : payer->Children()) {
            if (kind->Name() == t.Organisation) {
                EmployerIsPerson = false;
                Inn = Attr(*kind, t.OrgInn);
                Kpp = Attr(*kind, t.Kpp);
                OrgName = Attr(*kind, t.OrgName);
            } else if (kind->Name() == t.Individual) {
                EmployerIsPerson = true;
                Inn = Attr(*kind, t.PersonInn);
                Ogrnip = Attr(*kind, t.Ogrnip);
                if (const TXMLElement* fio = Child(*kind, t.FIO)) {
                    // An entrepreneur's full name goes into the same field as an organisation's
                    // name.
                    OrgName = JoinGiven(Attr(*fio, t.Surname), Attr(*fio, t.FirstName),
                                        Attr(*fio, t.Patronymic));
                }
            }
        }
    }
    // Catches a missing payer element as well as an empty attribute, since Clear left Inn empty.
    if (Inn.empty()) return fail(t.NoInn);

    int position = 0;
    // Counts all children, not only persons, so it is an upper bound for the list.
    heapuse::ReserveToWrite(Persons, doc->Children().size());
    for (const TXMLElement* item : doc->Children()) {
        if (item->Name() != t.Person) continue;
        TPSVPersonRec person;
        // Counts refused persons too, so the number is the place in the file: if the second of
        // three is refused, the third keeps number 3 but is second in Persons.
        person.Number = ++position;
        person.Annulled = Attr(*item, t.Annulled) == "1";
        person.Snils = Attr(*item, t.Snils);
        person.Inn = Attr(*item, t.PersonInn);
        if (const TXMLElement* fio = Child(*item, t.FIO)) {
            person.Surname = Attr(*fio, t.Surname);
            person.FirstName = Attr(*fio, t.FirstName);
            person.Patronymic = Attr(*fio, t.Patronymic);
        }
        // Points into the shared table; only the first problem found is reported, the СНИЛС before
        // the name.
        const std::string* problem = nullptr;
        if (!IsSnilsShaped(person.Snils)) {
            problem = &t.BadSnils;
        } else if (person.Surname.empty() && person.FirstName.empty()) {
            // A surname or a first name alone is enough; a patronymic alone is not.
            problem = &t.NoName;
        }
        if (problem != nullptr) {
            Errors.push_back(PersonTitle(person) + t.NotRead + *problem);
            // The refused person never reaches Persons, and reading goes on with the next.
            continue;
        }
        // An annulled record's sum is never used: only the others' are checked.
        const std::string sum = Attr(*item, t.Sum);
        const std::optional<std::int64_t> kopecks = stringfuncs::ParseSum(sum);
        // A negative sum is treated like an unreadable one. An annulled record keeps a valid sum
        // but gets no warning for a bad one.
        if (kopecks && *kopecks >= 0) {
            person.Sum = *kopecks;
        } else if (!person.Annulled) {
            Warnings.push_back(PersonTitle(person) + t.BadSumBefore + sum + t.BadSumAfter);
        }
        Persons.push_back(std::move(person));
    }
    // True even if persons were refused or none were found, so callers need to look at Errors and
    // Warnings as well.
    return true;
}

}  // namespace tarvello::psv2023
