// The short and the full protocol as Office Open XML workbooks (.xlsx), for builds that have
// libxlsxwriter.
#pragma once

#include <filesystem>

#include "protocol/fullprot.h"
#include "protocol/prot.h"
#include "protocol/protwriter.h"

namespace tarvello::xlsxbook {

// Whether this build writes .xlsx workbooks: libxlsxwriter was found when it was configured.
bool Available();

// The sheets of the Excel 2003 workbook of the same document, laid out for a spreadsheet of
// today: numbers stored as numbers, each table's heading row frozen and filtered (one table per
// comparison sheet, the quarter a column of it), readable column widths, the title printed one
// page wide. Both sort the document first, then create or replace the file as a whole
// (protwriter::TLineWriter, with its rules of kind); they throw protwriter::TWriteError when the
// file cannot be created or written, a sheet would pass the format's 1,048,576 rows, or the build
// has no libxlsxwriter (an earlier file stays as it was), and std::out_of_range for a quarter
// outside 1..4 or a month outside 1..12 in a compared block.
void SaveShort(prot::TSZVMZorvanProt& doc, const std::filesystem::path& path,
               protwriter::TOutputKind kind = protwriter::TOutputKind::Chosen);
void SaveFull(fullprot::TSZVMZorvanFullProt& doc, const std::filesystem::path& path,
              protwriter::TOutputKind kind = protwriter::TOutputKind::Chosen);

}  // namespace tarvello::xlsxbook
