/*
 * Reads one windows-1251 bundle into the public fields of a TRSV1File. Control runs from Load
 * through Read to a TReader, which walks down the element tree from the root to the bundles and on
 * to their inventories and persons. Two kinds of trouble are kept apart: a fatal one adds a text
 * to Errors and goes up the levels as false, while a faulty person costs only that person and the
 * walk goes on. ErrorText is made from Errors at the end, so the errors must be complete by then.
 */
#include "readers/rsv1_062016.h"

#include <exception>
#include <new>
#include <string_view>

#include "text/cp1251.h"
#include "text/heapuse.h"
#include "text/stringfuncs.h"
#include "text/xmlwork.h"

namespace tarvello::rsv1_062016 {

namespace {

using xmlwork::TXMLElement;

// Names and messages as windows-1251, built on first use (never during static initialisation).
struct TTexts {
    std::string Root = cp1251::FromUtf8("ФайлПФР");
    std::string FileName = cp1251::FromUtf8("ИмяФайла");
    std::string Bundle = cp1251::FromUtf8("ПачкаВходящихДокументов");
    std::string Inventory = cp1251::FromUtf8("СВЕДЕНИЯ_ПО_ПАЧКЕ_ДОКУМЕНТОВ_РАЗДЕЛА_6");
    std::string Person = cp1251::FromUtf8("СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ");
    std::string Compiler = cp1251::FromUtf8("СоставительПачки");
    std::string RegNumber = cp1251::FromUtf8("РегистрационныйНомер");
    std::string OrgName = cp1251::FromUtf8("НаименованиеОрганизации");
    std::string ShortName = cp1251::FromUtf8("НаименованиеКраткое");
    std::string TaxNumber = cp1251::FromUtf8("НалоговыйНомер");
    std::string Inn = cp1251::FromUtf8("ИНН");
    std::string Kpp = cp1251::FromUtf8("КПП");
    std::string BatchNumber = cp1251::FromUtf8("НомерПачки");
    std::string MainNumber = cp1251::FromUtf8("Основной");
    std::string InfoType = cp1251::FromUtf8("ТипСведений");
    std::string Period = cp1251::FromUtf8("ОтчетныйПериод");
    std::string CorrPeriod = cp1251::FromUtf8("КорректируемыйОтчетныйПериод");
    std::string Quarter = cp1251::FromUtf8("Квартал");
    std::string Year = cp1251::FromUtf8("Год");
    std::string CompileDate = cp1251::FromUtf8("ДатаСоставления");
    std::string NumberInBundle = cp1251::FromUtf8("НомерВпачке");
    std::string Snils = cp1251::FromUtf8("СтраховойНомер");
    std::string FIO = cp1251::FromUtf8("ФИО");
    std::string Surname = cp1251::FromUtf8("Фамилия");
    std::string FirstName = cp1251::FromUtf8("Имя");
    std::string Patronymic = cp1251::FromUtf8("Отчество");
    std::string Stage = cp1251::FromUtf8("СтажевыйПериод");
    std::string StartDate = cp1251::FromUtf8("ДатаНачалаПериода");
    std::string EndDate = cp1251::FromUtf8("ДатаКонцаПериода");
    std::string FillDate = cp1251::FromUtf8("ДатаЗаполнения");

    // Fatal messages: prefix + path (+ NoChildren).
    std::string NoChildren =
        cp1251::FromUtf8(" не содержит дочерних элементов. Чтение невозможно.");
    std::string CannotRead = cp1251::FromUtf8("Не удалось прочитать файл ");
    std::string CannotParse = cp1251::FromUtf8("Ошибка разбора XML-файла ");
    std::string NotRsvBefore = cp1251::FromUtf8("XML-файл ");
    std::string NotRsvAfter = cp1251::FromUtf8(" не является файлом, относящимся к РСВ-1.");
    std::string EmptyRoot = cp1251::FromUtf8("Корневой тэг XML-файла ");
    std::string EmptyBundle = cp1251::FromUtf8("Тэг ПачкаВходящихДокументов XML-файла ");
    std::string EmptyInventory =
        cp1251::FromUtf8("Тэг СВЕДЕНИЯ_ПО_ПАЧКЕ_ДОКУМЕНТОВ_РАЗДЕЛА_6 (опись пачки) XML-файла ");
    std::string EmptyCompiler = cp1251::FromUtf8("Тэг СоставительПачки описи пачки в XML-файле ");
    std::string EmptyTaxNumber =
        cp1251::FromUtf8("Тэг НалоговыйНомер тэга СоставительПачки описи пачки в XML-файле ");
    std::string EmptyBatchNumber = cp1251::FromUtf8("Тэг НомерПачки описи пачки в XML-файле ");
    // An empty corrected period is reported under this name too.
    std::string EmptyPeriod = cp1251::FromUtf8("Тэг ОтчетныйПериод описи пачки в XML-файле ");
    std::string BadQuarter =
        cp1251::FromUtf8("Тэг Квартал тэга ОтчетныйПериод описи пачки в XML-файле ");
    std::string BadYear = cp1251::FromUtf8("Тэг Год тэга ОтчетныйПериод описи пачки в XML-файле ");
    std::string BadCorrQuarter =
        cp1251::FromUtf8("Тэг Квартал тэга КорректируемыйОтчетныйПериод описи пачки в XML-файле ");
    std::string BadCorrYear =
        cp1251::FromUtf8("Тэг Год тэга КорректируемыйОтчетныйПериод описи пачки в XML-файле ");

    // Problems of one person.
    std::string PersonFailedBefore = cp1251::FromUtf8("Запись о сотруднике с индексом ");
    std::string PersonFailedAfter = cp1251::FromUtf8(" прочитать не удалось. ");
    std::string EmptyPerson = cp1251::FromUtf8(
        "В блоке СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ отсутствуют дочерние элементы.");
    std::string EmptyFIO =
        cp1251::FromUtf8("В блоке ФИО отсутствуют дочерние элементы (фамилия, имя, отчество).");
    std::string EmptyStage = cp1251::FromUtf8(
        "В блоке СтажевыйПериод должно быть ровно три дочерних элемента: номер строки, дата "
        "начала и дата окончания периода.");
    std::string BadStartDate =
        cp1251::FromUtf8("Не заполнена или неправильно заполнена дата начала периода.");
    std::string BadEndDate =
        cp1251::FromUtf8("Не заполнена или неправильно заполнена дата окончания периода.");
    std::string NoPersons = cp1251::FromUtf8("Нет сведений о застрахованных лицах.");
    std::string OutOfMemory = cp1251::FromUtf8("Недостаточно памяти для чтения файла.");
};

// One table for all callers, built at the first call; the language builds a local static once even
// when threads meet here.
const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

// Decoding comes before trimming, so white space that decoding brings out at the ends is cut as
// well. The result is a copy, since the decoded text lives only to the end of the expression.
std::string DecodeTrim(std::string_view text) {
    return std::string(stringfuncs::TrimText(stringfuncs::DecodeEntities(text)));
}

std::string Trim(std::string_view text) { return std::string(stringfuncs::TrimText(text)); }

// Gathers several problems of one person in one text, a line each, so that they reach Errors as a
// single entry; ReasonText later turns the line breaks into blanks.
void AddProblem(std::string& detail, const std::string& problem) {
    if (!detail.empty()) detail += "\r\n";
    detail += problem;
}

// Reads one period of service; answers its problem text, empty when there is none.
std::string ReadStage(const TXMLElement& element, TRSVStageRec& stage) {
    const TTexts& t = Texts();
    if (element.Children().empty()) return t.EmptyStage;
    for (const TXMLElement* child : element.Children()) {
        if (child->Name() == t.StartDate) {
            stage.StartDate = Trim(child->Content());
        } else if (child->Name() == t.EndDate) {
            stage.EndDate = Trim(child->Content());
        }
    }
    // A date left out has stayed empty and fails here like a wrong one. The test is of length
    // alone: "01.04.2016" has the 10 characters of dd.mm.yyyy, "1.4.2016" has 8. The start is
    // tested first, so when both dates are bad only the start is named.
    if (stage.StartDate.size() != 10) return t.BadStartDate;
    if (stage.EndDate.size() != 10) return t.BadEndDate;
    return {};
}

// Reads one person; answers the collected problems, empty when the person is sound.
std::string ReadPerson(const TXMLElement& element, TRSVSotrRec& person) {
    const TTexts& t = Texts();
    if (element.Children().empty()) return t.EmptyPerson;
    // Filled by elements that are present, not by absent ones: a person without a ФИО block adds
    // no problem and keeps empty names.
    std::string detail;
    for (const TXMLElement* child : element.Children()) {
        const std::string_view name = child->Name();
        if (name == t.NumberInBundle) {
            person.Number = Trim(child->Content());
        } else if (name == t.Snils) {
            person.Snils = Trim(child->Content());
        } else if (name == t.FIO) {
            if (child->Children().empty()) {
                AddProblem(detail, t.EmptyFIO);
                // Nothing to take names from; the other elements are still read, so their problems
                // are reported along with this one.
                continue;
            }
            for (const TXMLElement* part : child->Children()) {
                if (part->Name() == t.Surname) {
                    person.Surname = DecodeTrim(part->Content());
                } else if (part->Name() == t.FirstName) {
                    person.FirstName = DecodeTrim(part->Content());
                } else if (part->Name() == t.Patronymic) {
                    person.Patronymic = DecodeTrim(part->Content());
                }
            }
        } else if (name == t.Stage) {
            TRSVStageRec stage;
            const std::string problem = ReadStage(*child, stage);
            // Stored before its problem is looked at, which is no matter: a problem makes
            // ReadBundle drop the whole person.
            person.Stages.push_back(stage);
            if (!problem.empty()) AddProblem(detail, problem);
        } else if (name == t.FillDate) {
            person.FillDate = stringfuncs::DecodeEntities(child->Content());
        }
    }
    return detail;
}

}  // namespace

// Assigning a fresh record resets each field to its initialiser, so a field added later needs no
// line here.
void TRSVSotrRec::Clear() { *this = TRSVSotrRec{}; }

void TRSV1File::Clear() { *this = TRSV1File{}; }

namespace {

// The errors in one line, or the text that says there are no persons.
std::string ReasonText(const std::vector<std::string>& errors) {
    // Example: the errors "A\r\nB" and "C" give "A B C". The inner loop copies the piece before
    // each line break and steps 2 characters past it; the append after the loop takes what is
    // left, which is the whole error when it has no break.
    std::string reason;
    for (const std::string& error : errors) {
        if (!reason.empty()) reason += ' ';
        std::size_t from = 0;
        for (std::size_t at; (at = error.find("\r\n", from)) != std::string::npos; from = at + 2) {
            reason.append(error, from, at - from);
            reason += ' ';
        }
        reason.append(error, from);
    }
    // With no errors at all the read went through and met no person, which is the one reason left.
    return reason.empty() ? Texts().NoPersons : reason;
}

}  // namespace

// Reading one file into a TRSV1File. Each Read answers false after a fatal error, which it has
// added to the file's Errors with the file's path.
class TRSV1File::TReader {
public:
    TReader(TRSV1File& file, std::string shownPath) : m_file(file), m_path(std::move(shownPath)) {}

    // Answers false so that a caller can record the error and leave in one return statement. The
    // path stands between the two texts, which is why the prefixes in TTexts end with a blank and
    // the suffixes begin with one.
    bool Fatal(const std::string& prefix, const std::string& suffix = {}) {
        m_file.Errors.push_back(prefix + m_path + suffix);
        return false;
    }
    bool FatalEmpty(const std::string& prefix) { return Fatal(prefix, Texts().NoChildren); }

    bool ReadRoot(const TXMLElement& root);

private:
    bool ReadBundle(const TXMLElement& bundle);
    bool ReadInventory(const TXMLElement& inventory);
    bool ReadCompiler(const TXMLElement& compiler);
    // "Квартал" and "Год" of a period block.
    bool ReadPeriod(const TXMLElement& block, int& quarter, int& year,
                    const std::string& badQuarter, const std::string& badYear);

    TRSV1File& m_file;
    std::string m_path;  // windows-1251, as the messages name the file
};

// Bundles are read as they come, and more than one adds to the same Persons. The inner file name
// may stand before or after them; what else the root holds is passed over.
bool TRSV1File::TReader::ReadRoot(const TXMLElement& root) {
    const TTexts& t = Texts();
    if (root.Children().empty()) return FatalEmpty(t.EmptyRoot);
    for (const TXMLElement* child : root.Children()) {
        if (child->Name() == t.FileName) {
            m_file.FileName = DecodeTrim(child->Content());
        } else if (child->Name() == t.Bundle && !ReadBundle(*child)) {
            return false;
        }
    }
    return true;
}

bool TRSV1File::TReader::ReadBundle(const TXMLElement& bundle) {
    const TTexts& t = Texts();
    if (bundle.Children().empty()) return FatalEmpty(t.EmptyBundle);
    std::vector<TRSVSotrRec>& persons = m_file.Persons;
    // Counts every child as a possible person, for one allocation instead of regrowth; the present
    // size is added for persons of an earlier bundle.
    heapuse::ReserveToWrite(persons, persons.size() + bundle.Children().size());
    // A person is named by its 1-based position among all children of its bundle.
    std::size_t position = 0;
    for (const TXMLElement* item : bundle.Children()) {
        ++position;
        if (item->Name() == t.Inventory) {
            if (!ReadInventory(*item)) return false;
        } else if (item->Name() == t.Person) {
            // Read straight into its place at the end of the list and taken off again when
            // problems are found. Nothing else may be added to the list in between, since back()
            // and pop_back() must mean the same record.
            persons.emplace_back();
            const std::string detail = ReadPerson(*item, persons.back());
            if (detail.empty()) {
                m_file.HasPersons = true;
            } else {
                // The position counts the inventory too: with the inventory first, the first
                // person is reported as 2.
                m_file.Errors.push_back(t.PersonFailedBefore + std::to_string(position) +
                                        t.PersonFailedAfter + detail);
                persons.pop_back();
            }
        }
    }
    return true;
}

// Each block is optional, but one that is present must have child elements, except the two plain
// texts (type and date). A missing block leaves its fields at the values Clear gave them.
bool TRSV1File::TReader::ReadInventory(const TXMLElement& inventory) {
    const TTexts& t = Texts();
    if (inventory.Children().empty()) return FatalEmpty(t.EmptyInventory);
    for (const TXMLElement* item : inventory.Children()) {
        const std::string_view name = item->Name();
        if (name == t.Compiler) {
            if (!ReadCompiler(*item)) return false;
        } else if (name == t.BatchNumber) {
            if (item->Children().empty()) return FatalEmpty(t.EmptyBatchNumber);
            for (const TXMLElement* field : item->Children()) {
                if (field->Name() == t.MainNumber)
                    m_file.BatchNumber = DecodeTrim(field->Content());
            }
        } else if (name == t.InfoType) {
            m_file.InfoType = DecodeTrim(item->Content());
        } else if (name == t.Period) {
            if (!ReadPeriod(*item, m_file.Quarter, m_file.Year, t.BadQuarter, t.BadYear)) {
                return false;
            }
        } else if (name == t.CorrPeriod) {
            if (!ReadPeriod(*item, m_file.CorrQuarter, m_file.CorrYear, t.BadCorrQuarter,
                            t.BadCorrYear)) {
                return false;
            }
        } else if (name == t.CompileDate) {
            // Trimmed before decoding, the other way round from DecodeTrim: white space that comes
            // out of entities at the ends stays.
            m_file.CompileDate =
                stringfuncs::DecodeEntities(stringfuncs::TrimText(item->Content()));
        }
    }
    return true;
}

bool TRSV1File::TReader::ReadCompiler(const TXMLElement& compiler) {
    const TTexts& t = Texts();
    if (compiler.Children().empty()) return FatalEmpty(t.EmptyCompiler);
    for (const TXMLElement* field : compiler.Children()) {
        const std::string_view name = field->Name();
        if (name == t.RegNumber) {
            m_file.RegNumber = DecodeTrim(field->Content());
        } else if (name == t.OrgName || name == t.ShortName) {
            // Both names fill one field, so when the block gives both, the later element stays.
            m_file.OrgName = DecodeTrim(field->Content());
        } else if (name == t.TaxNumber) {
            if (field->Children().empty()) return FatalEmpty(t.EmptyTaxNumber);
            for (const TXMLElement* code : field->Children()) {
                if (code->Name() == t.Inn) {
                    m_file.Inn = DecodeTrim(code->Content());
                } else if (code->Name() == t.Kpp) {
                    m_file.Kpp = DecodeTrim(code->Content());
                }
            }
        }
    }
    return true;
}

bool TRSV1File::TReader::ReadPeriod(const TXMLElement& block, int& quarter, int& year,
                                    const std::string& badQuarter, const std::string& badYear) {
    const TTexts& t = Texts();
    if (block.Children().empty()) return FatalEmpty(t.EmptyPeriod);
    for (const TXMLElement* field : block.Children()) {
        const bool isQuarter = field->Name() == t.Quarter;
        if (!isQuarter && field->Name() != t.Year) continue;
        const auto value = stringfuncs::ParseInt(stringfuncs::TrimText(field->Content()));
        // Fatal, not skipped: text that ParseInt refuses ends the whole read. A period block
        // without a quarter or year element passes and leaves that number at 0.
        if (!value) return FatalEmpty(isQuarter ? badQuarter : badYear);
        (isQuarter ? quarter : year) = *value;
    }
    return true;
}

bool TRSV1File::LoadFromFile(const std::filesystem::path& path) {
    return Load(xmlwork::TXMLSource::File(path));
}

bool TRSV1File::LoadFromBytes(std::string_view bytes, std::string_view fileName) {
    return Load(xmlwork::TXMLSource::Bytes(bytes, fileName));
}

bool TRSV1File::Load(const xmlwork::TXMLSource& source) {
    try {
        // Drops what an earlier read left; HasPersons and Errors would otherwise carry over into
        // this file's answer.
        Clear();
        // The bytes are windows-1251 as they stand; nothing is re-decoded.
        xmlwork::TXMLFile xml;
        const bool loaded = source.LoadInto(xml, xmlwork::TFileCoding::Windows1251);
        return Read(xml, loaded, source.Name(true));
    } catch (const std::bad_alloc&) {
        return OutOfMemory();
    }
}

// May be reached after part of the persons were read, so HasPersons is taken back together with
// them. Errors found before stay.
bool TRSV1File::OutOfMemory() {
    HasPersons = false;
    // Assigning an empty vector gives the storage back, which clear() would not; this comes before
    // the message, whose copy may need memory itself.
    Persons = std::vector<TRSVSotrRec>();
    ErrorText = Texts().OutOfMemory;
    return false;
}

bool TRSV1File::Read(xmlwork::TXMLFile& xml, bool loaded, std::string shownPath) {
    const TTexts& t = Texts();
    TReader reader(*this, std::move(shownPath));
    // Parsing is tried only on a loaded text; status and offset are copied after it, so that they
    // speak for whichever step failed.
    const bool parsed = loaded && xml.ParseReleasingText();
    XMLStatus = xml.Status;
    XMLOffset = xml.Offset;
    // Tested before the two flags, or a lack of memory would be reported as an unreadable or
    // malformed file.
    if (XMLStatus == xmlwork::TXMLStatus::OutOfMemory) return OutOfMemory();
    bool read = false;
    if (!loaded) {
        reader.Fatal(t.CannotRead);
    } else if (!parsed) {
        reader.Fatal(t.CannotParse);
    } else if (xml.Root == nullptr ||
               !xmlwork::HasName(*xml.Root, t.Root, xmlwork::TNameMatch::Exact)) {
        reader.Fatal(t.NotRsvBefore, t.NotRsvAfter);
    } else {
        // Both must hold: a fatal error after some sound persons still answers false, and a walk
        // without a fatal error answers false when it met no sound person.
        read = reader.ReadRoot(*xml.Root) && HasPersons;
    }
    if (!read) ErrorText = ReasonText(Errors);
    return read;
}

}  // namespace tarvello::rsv1_062016
