#include "readers/rsv2017.h"

#include <exception>
#include <new>
#include <optional>
#include <string_view>

#include "text/cp1251.h"
#include "text/stringfuncs.h"
#include "text/xmlwork.h"

namespace tarvello::rsv2017 {

namespace {

using xmlwork::TXMLElement;

// Names and messages as windows-1251, built on first use (never during static initialisation).
struct TTexts {
    std::string Root = cp1251::FromUtf8("Файл");
    std::string FileId = cp1251::FromUtf8("ИдФайл");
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

    // Problems of one person.
    std::string PersonBefore = cp1251::FromUtf8("Сведения о лице № ");
    std::string WithSnils = cp1251::FromUtf8("СНИЛС ");
    std::string NotRead = cp1251::FromUtf8(" не прочитаны: ");
    std::string NoPersonData = cp1251::FromUtf8("нет сведений о физическом лице (ДанФЛПолуч).");
    std::string BadSnils = cp1251::FromUtf8("СНИЛС не указан или указан неверно.");
    std::string NoSurname = cp1251::FromUtf8("не указана фамилия.");
    std::string RowSkipped = cp1251::FromUtf8(": строка выплат пропущена, месяц \"");
    std::string RowSkippedAfter = cp1251::FromUtf8("\" не относится к кварталу.");
};

const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

// The decoded and trimmed value of the first attribute with this name; empty when there is none.
std::string Attr(const TXMLElement& element, const std::string& name) {
    for (const xmlwork::TXMLAttr& attr : element.Attributes) {
        if (attr.Name == name) {
            return std::string(stringfuncs::TrimText(stringfuncs::DecodeEntities(attr.Value)));
        }
    }
    return {};
}

const TXMLElement* Child(const TXMLElement& element, const std::string& name) {
    for (const TXMLElement* child : element.Children) {
        if (xmlwork::HasName(*child, name, xmlwork::TNameMatch::Exact)) return child;
    }
    return nullptr;
}

// Whole non-negative number without sign or blanks.
std::optional<int> ParseCount(const std::string& text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "XXX-XXX-XXX CC" or "XXX-XXX-XXX-CC".
bool IsSnilsShaped(const std::string& text) {
    if (text.size() != 14) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 3 || i == 7) {
            if (c != '-') return false;
        } else if (i == 11) {
            if (c != ' ' && c != '-') return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// A decimal sum with a point: greater than zero when it has a non-zero digit and no sign.
bool IsPositiveSum(const std::string& text) {
    if (text.empty() || text[0] == '-') return false;
    for (const char c : text) {
        if (c >= '1' && c <= '9') return true;
    }
    return false;
}

// Surname, name and patronymic with one blank between the parts that are given.
std::string JoinGiven(const std::string& surname, const std::string& firstName,
                      const std::string& patronymic) {
    std::string text = surname;
    for (const std::string* part : {&firstName, &patronymic}) {
        if (part->empty()) continue;
        if (!text.empty()) text += ' ';
        text += *part;
    }
    return text;
}

// "Сведения о лице № 3 (Иванов Иван, СНИЛС 123-456-789 01)": the person as far as it was read.
std::string PersonTitle(const TRSVPersonRec& person) {
    const TTexts& t = Texts();
    std::string title = t.PersonBefore + std::to_string(person.Number);
    const std::string name = JoinGiven(person.Surname, person.FirstName, person.Patronymic);
    if (name.empty() && person.Snils.empty()) return title;
    title += " (";
    title += name;
    if (!person.Snils.empty()) {
        if (!name.empty()) title += ", ";
        title += t.WithSnils + person.Snils;
    }
    title += ')';
    return title;
}

}  // namespace

int QuarterOfPeriodCode(int code) {
    switch (code) {
        case 21:
        case 51:
            return 1;
        case 31:
        case 52:
            return 2;
        case 33:
        case 53:
            return 3;
        case 34:
        case 90:
            return 4;
        default:
            return 0;
    }
}

bool TRSVPersonRec::PaidIn(int month) const {
    for (const TRSVPayRec& row : Payments) {
        if (row.Month == month && row.Paid) return true;
    }
    return false;
}

void TRSV2017File::Clear() { *this = TRSV2017File{}; }

bool TRSV2017File::LoadFromFile(const std::filesystem::path& path) {
    return Load(xmlwork::TXMLSource::File(path));
}

bool TRSV2017File::LoadFromBytes(std::string_view bytes, std::string_view fileName) {
    return Load(xmlwork::TXMLSource::Bytes(bytes, fileName));
}

bool TRSV2017File::Load(const xmlwork::TXMLSource& source) {
    // The name the calculation gives itself ("ИдФайл") is the one kept, not the source's.
    try {
        Clear();
        xmlwork::TXMLFile xml;
        const bool loaded = source.LoadInto(xml, xmlwork::TFileCoding::Windows1251);
        return Read(xml, loaded);
    } catch (const std::bad_alloc&) {
        return Fail(Texts().OutOfMemory);
    } catch (const std::exception&) {
        return Fail(Texts().CannotRead);
    }
}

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
    ReadPayer(*doc);
    if (Inn.empty()) return Fail(t.NoInn);

    const TXMLElement* calc = Child(*doc, t.Calculation);
    if (calc == nullptr) return true;
    int position = 0;
    // Every child but the obligations is nearly always a person: room for them at once
    // instead of doubling (each doubling leaves up to half the list unused).
    Persons.reserve(calc->Children.size());
    for (const TXMLElement* item : calc->Children) {
        if (item->Name == t.Obligations) {
            ReadHeadcount(*item);
            continue;
        }
        if (item->Name != t.Person) continue;
        ReadPerson(*item, ++position);
    }
    return true;
}

bool TRSV2017File::ReadHeader(const TXMLElement& root, const TXMLElement& doc) {
    const TTexts& t = Texts();
    const std::string knd = Attr(doc, t.Knd);
    if (knd != t.ThisKnd) return Fail(t.OtherKndBefore + knd + t.OtherKndAfter);

    FileName = Attr(root, t.FileId);
    FormatVersion = Attr(root, t.FormatVersion);
    DocDate = Attr(doc, t.DocDate);
    const std::string period = Attr(doc, t.Period);
    const std::optional<int> periodCode = ParseCount(period);
    Quarter = periodCode ? QuarterOfPeriodCode(*periodCode) : 0;
    if (Quarter == 0) return Fail(t.BadPeriodBefore + period + t.ValueAfter);
    PeriodCode = *periodCode;
    const std::string year = Attr(doc, t.Year);
    const std::optional<int> yearValue = year.size() == 4 ? ParseCount(year) : std::nullopt;
    if (!yearValue) return Fail(t.BadYearBefore + year + t.ValueAfter);
    Year = *yearValue;
    const std::string corr = Attr(doc, t.CorrNumber);
    const std::optional<int> corrValue = ParseCount(corr);
    if (!corrValue) return Fail(t.BadCorrBefore + corr + t.ValueAfter);
    CorrNumber = *corrValue;
    return true;
}

void TRSV2017File::ReadPayer(const TXMLElement& doc) {
    const TTexts& t = Texts();
    if (const TXMLElement* payer = Child(doc, t.Payer)) {
        for (const TXMLElement* kind : payer->Children) {
            if (kind->Name == t.Organisation) {
                Inn = Attr(*kind, t.OrgInn);
                Kpp = Attr(*kind, t.Kpp);
                OrgName = Attr(*kind, t.OrgName);
            } else if (kind->Name == t.Entrepreneur || kind->Name == t.PrivatePerson) {
                Inn = Attr(*kind, t.PersonInn);
                // The name block is "ФИОИП" or, for a private person, its own kind.
                for (const TXMLElement* part : kind->Children) {
                    const std::string surname = Attr(*part, t.Surname);
                    if (surname.empty()) continue;
                    OrgName =
                        JoinGiven(surname, Attr(*part, t.FirstName), Attr(*part, t.Patronymic));
                    break;
                }
            }
        }
    }
}

void TRSV2017File::ReadHeadcount(const TXMLElement& obligations) {
    const TTexts& t = Texts();
    // The headcount of a month is the sum over every tariff's block.
    for (const TXMLElement* tariff : obligations.Children) {
        if (tariff->Name != t.PerTariff) continue;
        const TXMLElement* block = Child(*tariff, t.Pension);
        if (block == nullptr) block = Child(*tariff, t.PensionHealth);
        const TXMLElement* insured = block != nullptr ? Child(*block, t.Insured) : nullptr;
        if (insured == nullptr) continue;
        HasHeadcount = true;
        for (std::size_t m = 0; m < 3; ++m) {
            const std::optional<int> count = ParseCount(Attr(*insured, t.Months[m]));
            if (count) Headcount[m] += *count;
        }
    }
}

void TRSV2017File::ReadPerson(const TXMLElement& item, int position) {
    const TTexts& t = Texts();
    TRSVPersonRec person;
    const std::optional<int> number = ParseCount(Attr(item, t.Number));
    person.Number = number && *number > 0 ? *number : position;
    person.Annulled = Attr(item, t.Annulled) == "1";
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
    ReadPayments(item, person);
    Persons.push_back(std::move(person));
}

void TRSV2017File::ReadPayments(const TXMLElement& item, TRSVPersonRec& person) {
    const TTexts& t = Texts();
    const int firstMonth = 3 * Quarter - 2;
    const TXMLElement* block = Child(item, t.PaymentsBlock);
    const TXMLElement* payments = block != nullptr ? Child(*block, t.Payments) : nullptr;
    if (payments == nullptr) return;
    for (const TXMLElement* row : payments->Children) {
        if (row->Name != t.MonthRow) continue;
        // A calendar month of the quarter is that month; otherwise 1..3 is the
        // position within the quarter, as the later versions write it.
        const std::string monthText = Attr(*row, t.Month);
        const std::optional<int> value = ParseCount(monthText);
        int month = 0;
        if (value && *value >= firstMonth && *value < firstMonth + 3) {
            month = *value;
        } else if (value && *value >= 1 && *value <= 3) {
            month = firstMonth + *value - 1;
        } else {
            Warnings.push_back(PersonTitle(person) + t.RowSkipped + monthText + t.RowSkippedAfter);
            continue;
        }
        const std::string sum = Attr(*row, t.Sum);
        person.Payments.push_back(
            TRSVPayRec{month, IsPositiveSum(sum), stringfuncs::ParseSum(sum).value_or(0)});
    }
}

}  // namespace tarvello::rsv2017
