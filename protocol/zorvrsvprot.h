// The file entries and SZV-M/RSV-1 comparison rows that both protocol forms list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/smalltext.h"

namespace tarvello::zorvrsvprot {

// One message of a file check. Every kind but codes::Warning is shown as an error.
struct TMsg {
    int Kind = 0;  // codes::Warning or codes::Error
    std::string Text;
};

// One SZV-M file as a protocol lists it (not szvm::TSZVMFileRec, the person row of a file).
struct TSZVMFileRec {
    std::string FileName;  // without its folder
    int FormType = 0;      // 1 initial, 2 supplementary, 3 cancelling; others shown as unknown
    int Month = 0;         // 1..12; others shown as unknown
    int Year = 0;
    std::string StrakhName;
    std::string INN;
    std::string KPP;  // may be empty
    std::string RegNum;
    int RowCount = 0;
    std::string FillDate;  // exactly as the file gives it
    std::vector<TMsg> Msgs;

    void AddMsg(int kind, std::string_view text);
};

// One RSV-1 section 6 file as a protocol lists it.
struct TRSV1FileRec {
    std::string FileName;
    int FormType = 0;  // 1 initial, 2 corrective, 3 cancelling; others shown as unknown
    int Quarter = 0;
    int Year = 0;
    std::string StrakhName;
    std::string INN;
    std::string KPP;
    std::string RegNum;
    int PersonCount = 0;
    std::string FillDate;
    std::vector<TMsg> Msgs;  // only the extra checks add to it
};

// One calculation of contributions (РСВ, from 2017) as the short protocol lists it.
struct TRSV2017FileRec {
    std::string FileName;
    int CorrNumber = 0;  // 0 primary, 1, 2, ... corrective
    int Quarter = 0;
    int Year = 0;
    std::string StrakhName;
    std::string INN;
    std::string KPP;  // may be empty
    int PersonCount = 0;
    std::string DocDate;
    std::vector<TMsg> Msgs;  // what the reader passed over: persons left out, rows ignored
};

// One monthly personal data file for the tax service (ПСВ, from 2023) as the short protocol lists
// it.
struct TPSVFileRec {
    std::string FileName;
    int CorrNumber = 0;  // 0 primary, 1, 2, ... corrective
    int Month = 0;       // 1..12
    int Year = 0;
    std::string StrakhName;
    std::string INN;
    std::string KPP;  // may be empty
    int PersonCount = 0;
    std::string DocDate;
    std::vector<TMsg> Msgs;  // what the reader passed over: persons left out, sums ignored
};

// A report file or a folder that could not be read, as both protocols name it.
struct TUnreadRec {
    std::string Path;    // relative to the chosen folder, native separators
    std::string Reason;  // one line
};

// One person of the SZV-M/RSV-1 comparison of a quarter. Month m of the quarter (1..3) sits at
// index m - 1 of each array.
// Texts in 16 bytes each: a large insurer's year has a row per person and quarter.
struct TSZVRSVDiff {
    smalltext::TSmallText FIO;
    smalltext::TSmallText SNILS;  // as stored; the writers format it
    std::array<bool, 3> InRSV{};
    std::array<bool, 3> InSZVM{};
    std::array<smalltext::TSmallText, 3> RSVText;   // empty: nothing to show
    std::array<smalltext::TSmallText, 3> SZVMText;  // empty: nothing to show
    // Set where the difference is not simply a month whose two flags differ (a quarter compared
    // with the calculations of contributions, which know unpaid months).
    std::optional<bool> Differs{};
};

// What a quarter compared with the calculations of contributions shows under its caption.
struct TRSV2017QuarterNote {
    std::vector<std::string> FileNames;      // the calculations used, in the order applied
    std::array<int, 3> SZVMCount{};          // size of the month's final SZV-M set
    std::array<bool, 3> HasSZVM{};           // the month has SZV-M data
    std::array<std::int64_t, 3> RSVCount{};  // headcount of the latest calculation
    bool HasRSVCount = false;
};

// The comparison rows of one quarter of one insurer.
struct TSZVRSVDiffs {
    int Year = 0;
    int Quarter = 0;
    std::vector<TSZVRSVDiff> Items;
    std::optional<TRSV2017QuarterNote> RSV2017{};  // only for a quarter compared with РСВ

    void Clear();
    // Ascending by FIO in windows-1251 byte order; equal names keep the order they were added in.
    void SortByFIO();
};

// One month's headcount of a quarter compared ПСВ against РСВ.
struct TPSVHeadcount {
    bool HasList = false;  // the month has a list: its ПСВ, or for month 3 section 3
    bool FromRSV = false;  // the list is section 3's persons with a row for the month
    int ListCount = 0;
    bool HasRSVCount = false;
    std::int64_t RSVCount = 0;  // the latest calculation's headcount of the month
    bool Differs = false;
};

// One person of a quarter compared ПСВ against РСВ. Month m of the quarter (1..3) sits at
// index m - 1 of each array; texts windows-1251, shown as they are. A large insurer's year has
// a row per person and quarter: texts in 16 bytes each, and the sums as numbers, which the
// writers show ("нет ПСВ" for a month without a ПСВ, "нет" for a person absent from one side)
// and of which they write the differences of a month ("май - ПСВ x, РСВ y").
struct TPSVRSVRow {
    smalltext::TSmallText FIO;
    smalltext::TSmallText SNILS;           // as written; the writers format it
    std::array<std::int64_t, 3> PSVSum{};  // in kopecks, where InPSV
    std::array<std::int64_t, 3>
        RSVSum{};                     // the sum of the month's rows in kopecks, where HasRSVRow
    std::array<bool, 3> InPSV{};      // the person is in the month's ПСВ
    std::array<bool, 3> HasRSVRow{};  // section 3 has a row of the month for the person
    std::array<bool, 3> MonthDiffers{};
    smalltext::TSmallText Warnings;  // empty: none; names or ИНН that differ, "; " between

    bool Differs() const { return MonthDiffers[0] || MonthDiffers[1] || MonthDiffers[2]; }
};

// A quarter whose РСВ was compared with the ПСВ of its months.
struct TPSVRSVGroup {
    int Year = 0;
    int Quarter = 0;
    std::vector<std::string> PSVFileNames;  // the months' ПСВ files, in the order applied
    std::vector<std::string> RSVFileNames;  // the calculations, in the order applied
    std::array<bool, 3> Compared{};         // the month has a ПСВ
    std::array<TPSVHeadcount, 3> Headcounts;
    std::vector<TPSVRSVRow> Items;

    // Ascending by FIO in windows-1251 byte order; equal names keep their order.
    void SortByFIO();
};

}  // namespace tarvello::zorvrsvprot
