#include "readers/rsv1_062016.h"

#include <exception>
#include <string_view>

#include "text/cp1251.h"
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
};

const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

std::string DecodeTrim(std::string_view text) {
    return std::string(stringfuncs::TrimText(stringfuncs::DecodeEntities(text)));
}

std::string Trim(std::string_view text) { return std::string(stringfuncs::TrimText(text)); }

void AddProblem(std::string& detail, const std::string& problem) {
    if (!detail.empty()) detail += "\r\n";
    detail += problem;
}

// Reads one period of service; answers its problem text, empty when there is none.
std::string ReadStage(const TXMLElement& element, TRSVStageRec& stage) {
    const TTexts& t = Texts();
    if (element.Children.empty()) return t.EmptyStage;
    for (const TXMLElement* child : element.Children) {
        if (child->Name == t.StartDate) {
            stage.StartDate = Trim(child->Content);
        } else if (child->Name == t.EndDate) {
            stage.EndDate = Trim(child->Content);
        }
    }
    if (stage.StartDate.size() != 10) return t.BadStartDate;
    if (stage.EndDate.size() != 10) return t.BadEndDate;
    return {};
}

// Reads one person; answers the collected problems, empty when the person is sound.
std::string ReadPerson(const TXMLElement& element, TRSVSotrRec& person) {
    const TTexts& t = Texts();
    if (element.Children.empty()) return t.EmptyPerson;
    std::string detail;
    for (const TXMLElement* child : element.Children) {
        const std::string_view name = child->Name;
        if (name == t.NumberInBundle) {
            person.Number = Trim(child->Content);
        } else if (name == t.Snils) {
            person.Snils = Trim(child->Content);
        } else if (name == t.FIO) {
            if (child->Children.empty()) {
                AddProblem(detail, t.EmptyFIO);
                continue;
            }
            for (const TXMLElement* part : child->Children) {
                if (part->Name == t.Surname) {
                    person.Surname = DecodeTrim(part->Content);
                } else if (part->Name == t.FirstName) {
                    person.FirstName = DecodeTrim(part->Content);
                } else if (part->Name == t.Patronymic) {
                    person.Patronymic = DecodeTrim(part->Content);
                }
            }
        } else if (name == t.Stage) {
            person.Stages.emplace_back();
            const std::string problem = ReadStage(*child, person.Stages.back());
            if (!problem.empty()) AddProblem(detail, problem);
        } else if (name == t.FillDate) {
            person.FillDate = stringfuncs::DecodeEntities(child->Content);
        }
    }
    return detail;
}

}  // namespace

void TRSVSotrRec::Clear() { *this = TRSVSotrRec{}; }

void TRSV1File::Clear() { *this = TRSV1File{}; }

void TRSV1File::AddError(const std::string& text) { Errors.push_back(text); }

bool TRSV1File::LoadFromFile(const std::filesystem::path& path) {
    Clear();
    try {
        const TTexts& t = Texts();
        const std::string p = cp1251::FromPath(path);
        const auto fatal = [&](const std::string& prefix, const std::string& suffix) {
            AddError(prefix + p + suffix);
            return false;
        };
        const auto fatalEmpty = [&](const std::string& prefix) {
            return fatal(prefix, t.NoChildren);
        };

        // The bytes are windows-1251 as they stand; nothing is re-decoded.
        xmlwork::TXMLFile xml;
        if (!xml.LoadFromFile(path)) return fatal(t.CannotRead, {});
        if (!xml.ParseReleasingText()) return fatal(t.CannotParse, {});
        const TXMLElement* root = xml.Root;
        if (root == nullptr || root->Name != t.Root) return fatal(t.NotRsvBefore, t.NotRsvAfter);
        if (root->Children.empty()) return fatalEmpty(t.EmptyRoot);

        // Reads "Квартал" / "Год" of a period block; false after a fatal error.
        const auto readPeriod = [&](const TXMLElement& block, int& quarter, int& year,
                                    const std::string& badQuarter, const std::string& badYear) {
            if (block.Children.empty()) return fatalEmpty(t.EmptyPeriod);
            for (const TXMLElement* field : block.Children) {
                const bool isQuarter = field->Name == t.Quarter;
                if (!isQuarter && field->Name != t.Year) continue;
                const auto value = stringfuncs::ParseInt(stringfuncs::TrimText(field->Content));
                if (!value) return fatalEmpty(isQuarter ? badQuarter : badYear);
                (isQuarter ? quarter : year) = *value;
            }
            return true;
        };

        // Reads the bundle inventory; false after a fatal error.
        const auto readInventory = [&](const TXMLElement& inventory) {
            if (inventory.Children.empty()) return fatalEmpty(t.EmptyInventory);
            for (const TXMLElement* item : inventory.Children) {
                const std::string_view name = item->Name;
                if (name == t.Compiler) {
                    if (item->Children.empty()) return fatalEmpty(t.EmptyCompiler);
                    for (const TXMLElement* field : item->Children) {
                        const std::string_view fieldName = field->Name;
                        if (fieldName == t.RegNumber) {
                            RegNumber = DecodeTrim(field->Content);
                        } else if (fieldName == t.OrgName || fieldName == t.ShortName) {
                            OrgName = DecodeTrim(field->Content);
                        } else if (fieldName == t.TaxNumber) {
                            if (field->Children.empty()) return fatalEmpty(t.EmptyTaxNumber);
                            for (const TXMLElement* code : field->Children) {
                                if (code->Name == t.Inn) {
                                    Inn = DecodeTrim(code->Content);
                                } else if (code->Name == t.Kpp) {
                                    Kpp = DecodeTrim(code->Content);
                                }
                            }
                        }
                    }
                } else if (name == t.BatchNumber) {
                    if (item->Children.empty()) return fatalEmpty(t.EmptyBatchNumber);
                    for (const TXMLElement* field : item->Children) {
                        if (field->Name == t.MainNumber) BatchNumber = DecodeTrim(field->Content);
                    }
                } else if (name == t.InfoType) {
                    InfoType = DecodeTrim(item->Content);
                } else if (name == t.Period) {
                    if (!readPeriod(*item, Quarter, Year, t.BadQuarter, t.BadYear)) return false;
                } else if (name == t.CorrPeriod) {
                    if (!readPeriod(*item, CorrQuarter, CorrYear, t.BadCorrQuarter,
                                    t.BadCorrYear)) {
                        return false;
                    }
                } else if (name == t.CompileDate) {
                    CompileDate = stringfuncs::DecodeEntities(stringfuncs::TrimText(item->Content));
                }
            }
            return true;
        };

        for (const TXMLElement* child : root->Children) {
            if (child->Name == t.FileName) {
                FileName = DecodeTrim(child->Content);
                continue;
            }
            if (child->Name != t.Bundle) continue;
            if (child->Children.empty()) return fatalEmpty(t.EmptyBundle);
            Persons.reserve(Persons.size() + child->Children.size());
            // A person is named by its 1-based position among all children of its bundle.
            std::size_t position = 0;
            for (const TXMLElement* item : child->Children) {
                ++position;
                if (item->Name == t.Inventory) {
                    if (!readInventory(*item)) return false;
                } else if (item->Name == t.Person) {
                    Persons.emplace_back();
                    const std::string detail = ReadPerson(*item, Persons.back());
                    if (detail.empty()) {
                        HasPersons = true;
                    } else {
                        AddError(t.PersonFailedBefore + std::to_string(position) +
                                 t.PersonFailedAfter + detail);
                        Persons.pop_back();
                    }
                }
            }
        }
        return HasPersons;
    } catch (const std::exception&) {
        // Only memory exhaustion can land here; the caller still gets a plain answer.
        return false;
    }
}

}  // namespace tarvello::rsv1_062016
