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

#include "text/smalllist.h"
#include "text/smalltext.h"
#include "text/xmlwork.h"

namespace tarvello::rsv2017 {

// One month row of a person's payments ("СвВыплМК").
struct TRSVPayRec {
    int Month = 0;         // calendar month 1..12, within the file's quarter
    bool Paid = false;     // Sum greater than zero
    std::int64_t Sum = 0;  // "СумВыпл" in kopecks; 0 when it is not a plain decimal sum
};

// One insured person of section 3 ("ПерсСвСтрахЛиц").
struct TRSVPersonRec {
    // Texts in 16 bytes each: the rows of a large insurer are kept to the end of the run.
    int Number = 0;  // "Номер" when given, else the position among the persons (from 1)
    smalltext::TSmallText Surname;
    smalltext::TSmallText FirstName;
    smalltext::TSmallText Patronymic;  // may be empty
    smalltext::TSmallText Snils;       // as written: "XXX-XXX-XXX CC" or "XXX-XXX-XXX-CC"
    smalltext::TSmallText Inn;         // may be empty
    // "ПрАннулир" = 1 in a corrective: withdraws the earlier record of this СНИЛС. A primary
    // cannot annul anything: there the mark is a warning and the record is kept.
    bool Annulled = false;
    // Position in Persons of the first record of the file with the same СНИЛС digits, when this
    // one repeats it (annulling records aside): neither can stand for the person. -1 otherwise.
    int RepeatOf = -1;
    // Rows with a month of the quarter, in file order: nearly always one per month, in place.
    smalllist::TInPlaceList<TRSVPayRec, 3> Payments;

    // A row of this calendar month with a sum greater than zero.
    bool PaidIn(int month) const;
    // A row of this calendar month, whatever its sum.
    bool HasRowIn(int month) const;
    // The sum of the rows of this calendar month in kopecks: a person paid under two categories
    // in one month has a row for each.
    std::int64_t SumIn(int month) const;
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

    std::string FileName;  // the file's name, without its folder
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
    // Persons in month 1, 2, 3 of the quarter, summed over all tariffs (a value that is not a
    // whole number counts as 0, with a warning).
    std::array<std::int64_t, 3> Headcount{};
    std::vector<TRSVPersonRec> Persons;  // the persons read, in file order
    // One text per person left out or repeated, naming them.
    std::vector<std::string> Errors;
    // One text per value passed over: a payment row, a sum, a headcount, a misplaced mark.
    std::vector<std::string> Warnings;
    std::string ErrorText;  // why the file was not read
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
    bool ReadPayer(const xmlwork::TXMLElement& doc);
    void ReadHeadcount(const xmlwork::TXMLElement& obligations);
    // The person item at position (from 1) among the persons of the calculation.
    void ReadPerson(const xmlwork::TXMLElement& item, int position);
    void ReadPayments(const xmlwork::TXMLElement& item, TRSVPersonRec& person);
};

// The quarter 1..4 of a period code (21, 31, 33, 34, their reorganisation codes 51, 52, 53, 90
// and their codes at an entrepreneur's deregistration 83, 84, 85, 86), or 0 for an unknown code.
int QuarterOfPeriodCode(int code);

}  // namespace tarvello::rsv2017
