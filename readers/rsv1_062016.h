// The RSV-1 section 6 reader (format of 2016): one windows-1251 XML bundle into a TRSV1File record.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvello::rsv1_062016 {

// One period of insured service ("СтажевыйПериод").
struct TRSVStageRec {
    std::string StartDate;  // dd.mm.yyyy
    std::string EndDate;    // dd.mm.yyyy
};

// One person record ("СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ").
struct TRSVSotrRec {
    std::string Number;
    std::string Surname;
    std::string FirstName;
    std::string Patronymic;
    std::string Snils;     // as written, usually the printed form with dashes
    std::string FillDate;  // not trimmed
    std::vector<TRSVStageRec> Stages;

    void Clear();
};

class TRSV1File {
public:
    // Clears the object and reads one file; answers HasPersons. Never throws.
    bool LoadFromFile(const std::filesystem::path& path);
    void Clear();
    void AddError(const std::string& text);
    // Why LoadFromFile answered false, in one line: the Errors joined with a blank, their line
    // breaks made blanks; "Нет сведений о застрахованных лицах." when there are none.
    std::string ReasonText() const;

    bool HasPersons = false;  // a person has been read without problems
    std::string FileName;     // the name written inside the file ("ИмяФайла")
    std::string OrgName;
    std::string RegNumber;
    std::string Inn;
    std::string Kpp;
    std::string InfoType;  // "ИСХОДНАЯ", "КОРРЕКТИРУЮЩАЯ", "ОТМЕНЯЮЩАЯ" or other
    std::string BatchNumber;
    int Year = 0;
    int Quarter = 0;  // as written
    int CorrYear = 0;
    int CorrQuarter = 0;
    std::string CompileDate;
    std::vector<TRSVSotrRec> Persons;  // only persons read without problems, in file order
    std::vector<std::string> Errors;   // one text per failure, in order

private:
    class TReader;
};

}  // namespace tarvello::rsv1_062016
