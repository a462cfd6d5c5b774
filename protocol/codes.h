// The numeric codes that records and documents hold: report form types and message kinds.
#pragma once

namespace tarvello::codes {

// SZV-M form type (ТипФормы) as the file gives it; a record keeps any other number as read and
// the protocols show it as unknown.
inline constexpr int SZVMInitial = 1;
inline constexpr int SZVMSupplementary = 2;
inline constexpr int SZVMCancelling = 3;

// RSV-1 form type, from the text of ТипСведений.
inline constexpr int RSVOther = 0;
inline constexpr int RSVInitial = 1;
inline constexpr int RSVCorrective = 2;
inline constexpr int RSVCancelling = 3;

// Where a month of a person in the full protocol comes from besides SZV-M (its presence's form
// type): a ПСВ record, an annulling ПСВ record, or a row for the quarter's last month in section 3
// of a РСВ.
inline constexpr int PSVRecord = 11;
inline constexpr int PSVAnnulling = 12;
inline constexpr int RSVSection3 = 13;

// Kind of a protocol message (TMsg); a kind other than Warning is shown as an error.
inline constexpr int Warning = 0;
inline constexpr int Error = 1;

}  // namespace tarvello::codes
