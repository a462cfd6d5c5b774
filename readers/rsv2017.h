// The reader of the tax service's quarterly contribution report (РСВ, КНД 1151111, from 2017):
// header, employer, headcount per month and the insured persons of section 3 with their payments.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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
};

// The quarter 1..4 of a period code (21, 31, 33, 34, their reorganisation codes 51, 52, 53, 90
// and their codes at an entrepreneur's deregistration 83, 84, 85, 86), or 0 for an unknown code.
int QuarterOfPeriodCode(int code);

}  // namespace tarvello::rsv2017
