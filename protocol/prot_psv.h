// The short protocol's parts of the ПСВ against РСВ comparison: a section of the insurer's page
// block and a sheet of the workbook.
#pragma once

#include "protocol/prot.h"
#include "protocol/protwriter.h"

namespace tarvello::prot {

// "Сверка ПСВ и РСВ" with one table per quarter in the block's order.
void WritePSVHtml(protwriter::TLineWriter& out, const TZorvanStrakhRec& block);
// The sheet "ПСВ-РСВ - <ИНН>" with the same tables.
void WritePSVSheet(protwriter::TLineWriter& out, protwriter::TSheetNames& names,
                   const TZorvanStrakhRec& block, bool extras);

}  // namespace tarvello::prot
