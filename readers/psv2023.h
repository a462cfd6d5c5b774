// The reader of the monthly personal data for the tax service (ПСВ, КНД 1151162, from 2023):
// header, employer and the insured persons of the month with their payments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "text/smalltext.h"
#include "text/xmlwork.h"

namespace tarvello::psv2023 {

// One insured person of the month ("ПерсСвФЛ").
struct TPSVPersonRec {
    // Texts in 16 bytes each, and the number beside the mark so that no padding falls between
    // fields: the rows of a large insurer are kept to the end of the run.
    smalltext::TSmallText Surname;
    smalltext::TSmallText FirstName;
    smalltext::TSmallText Patronymic;  // may be empty
    smalltext::TSmallText Snils;       // as written: "XXX-XXX-XXX CC" or "XXX-XXX-XXX-CC"
    smalltext::TSmallText Inn;         // may be empty
    std::int64_t Sum = 0;  // "СумВыпл" in kopecks; 0 when it is not a sum of zero or more
    int Number = 0;        // the position among the file's persons, from 1
    bool Annulled = false;  // "ПрАннулир" = 1: withdraws the data sent earlier for this СНИЛС
};

class TPSVFile {
public:
    // Clear the object and read one file. False when the file is not this report or cannot be
    // read at all (ErrorText says why); a person that cannot be read is left out with a text in
    // Errors, and the file is still read. Never throw.
    bool LoadFromFile(const std::filesystem::path& path);
    // The same from the file's bytes as stored; fileName (UTF-8) becomes FileName.
    bool LoadFromBytes(std::string_view bytes, std::string_view fileName);
    void Clear();

    std::string FileName;        // the file's name, windows-1251
    std::string FileId;          // "ИдФайл": the file name without its extension
    std::string ProgramVersion;  // "ВерсПрог"
    std::string FormatVersion;   // "ВерсФорм"
    std::string Knd;             // "КНД": always "1151162" in a file that was read
    std::string DocDate;         // "ДатаДок", dd.mm.yyyy as written
    int CorrNumber = 0;          // "НомКорр": 0 primary, 1, 2, ... corrective
    std::string PeriodCode;      // "Период" as written: "01".."12", "71".."82" or "AC".."DE"
    int Month = 0;               // 1..12, from the period code
    int Year = 0;                // "ОтчетГод"
    bool EmployerIsPerson = false;  // "НПФЛ": an entrepreneur or another individual employer
    std::string Inn;                // the employer's: an organisation's 10 digits or a person's 12
    std::string Kpp;                // an organisation's; empty for a person
    std::string Ogrnip;             // a person's "ОГРНИП", may be empty
    std::string OrgName;            // an organisation's name, or the person's full name
    std::vector<TPSVPersonRec> Persons;  // the persons read, in file order
    std::vector<std::string> Errors;     // one text per person left out, naming them
    std::vector<std::string> Warnings;   // one text per sum counted as no payment
    std::string ErrorText;               // why the file was not read, windows-1251
    // What the XML layer answered, and where it failed (xmlwork::TXMLFile::Status, Offset).
    xmlwork::TXMLStatus XMLStatus = xmlwork::TXMLStatus::Ok;
    std::size_t XMLOffset = 0;

private:
    // Everything after loading: the loaded text parsed and taken apart.
    bool Load(const xmlwork::TXMLSource& source);
    bool Read(xmlwork::TXMLFile& xml);
};

// The first year of the report: before it, SZV-M was the monthly list.
constexpr int FirstYear = 2023;

// The month 1..12 of a period code: "01".."12" the month itself, "71".."82" the month at
// reorganisation or liquidation, "AC" "AD" "AE" "BC" ... "DE" the month at an entrepreneur's
// deregistration; 0 for anything else.
int MonthOfPeriodCode(std::string_view code);

}  // namespace tarvello::psv2023
