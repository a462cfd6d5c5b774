// The reader of the tax service's quarterly contribution report (РСВ, КНД 1151111, from 2017):
// header, employer, headcount per month and the insured persons of section 3 with their payments.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "text/xmlwork.h"

namespace tarvello::rsv2017 {

// One month row of a person's payments ("СвВыплМК").
struct TRSVPayRec {
    int Month = 0;         // calendar month 1..12, within the file's quarter
    bool Paid = false;     // "СумВыпл" greater than zero
    std::int64_t Sum = 0;  // "СумВыпл" in kopecks; 0 when it is not a plain decimal sum
};

// One insured person of section 3 ("ПерсСвСтрахЛиц").
struct TRSVPersonRec {
    int Number = 0;  // "Номер" when given, else the position among the persons (from 1)
    std::string Surname;
    std::string FirstName;
    std::string Patronymic;  // may be empty
    std::string Snils;       // as written: "XXX-XXX-XXX CC" or "XXX-XXX-XXX-CC"
    std::string Inn;         // may be empty
    bool Annulled = false;  // "ПрАннулир" = 1: withdraws the earlier record of this СНИЛС
    std::vector<TRSVPayRec> Payments;  // rows with a month of the quarter, in file order

    // A row of this calendar month with a sum greater than zero.
    bool PaidIn(int month) const;
};

class TRSV2017File {
public:
    // Clears the object and reads one file. False when the file is not this report or cannot be
    // read at all (ErrorText says why); a person that cannot be read is left out with a text in
    // Errors, and the file is still read. Never throws.
    bool LoadFromFile(const std::filesystem::path& path);
    // The same from the file's bytes as stored; fileName (UTF-8) is the file's name.
    bool LoadFromBytes(std::string_view bytes, std::string_view fileName);
    void Clear();

    std::string FileName;  // "ИдФайл": the file name without its extension
    std::string FormatVersion;
    int CorrNumber = 0;  // "НомКорр": 0 primary, 1, 2, ... corrective
    int PeriodCode = 0;  // "Период" as written
    int Year = 0;
    int Quarter = 0;      // 1..4, from the period code
    std::string DocDate;  // "ДатаДок", dd.mm.yyyy as written
    std::string Inn;      // the employer's: an organisation's 10 digits or a person's 12
    std::string Kpp;      // empty for an entrepreneur
    std::string OrgName;  // an organisation's name, or an entrepreneur's full name
    bool HasHeadcount = false;
    std::array<int, 3> Headcount{};      // persons in month 1, 2, 3 of the quarter, all tariffs
    std::vector<TRSVPersonRec> Persons;  // the persons read, in file order
    std::vector<std::string> Errors;     // one text per person left out, naming them
    std::vector<std::string> Warnings;   // one text per payment row passed over
    std::string ErrorText;               // why the file was not read
    // What the XML layer answered, and where it failed (xmlwork::TXMLFile::Status, Offset).
    xmlwork::TXMLStatus XMLStatus = xmlwork::TXMLStatus::Ok;
    std::size_t XMLOffset = 0;

private:
    // The steps of a read once the text is loaded (or not); each Read that refuses the file
    // answers Fail.
    bool Load(const xmlwork::TXMLSource& source);
    bool Read(xmlwork::TXMLFile& xml, bool loaded);
    bool Fail(std::string reason);
    bool ReadHeader(const xmlwork::TXMLElement& root, const xmlwork::TXMLElement& doc);
    void ReadPayer(const xmlwork::TXMLElement& doc);
    void ReadHeadcount(const xmlwork::TXMLElement& obligations);
    // The person item at position (from 1) among the persons of the calculation.
    void ReadPerson(const xmlwork::TXMLElement& item, int position);
    void ReadPayments(const xmlwork::TXMLElement& item, TRSVPersonRec& person);
};

// The quarter 1..4 of a period code (21, 31, 33, 34 and their reorganisation codes 51, 52, 53,
// 90), or 0 for an unknown code.
int QuarterOfPeriodCode(int code);

}  // namespace tarvello::rsv2017
