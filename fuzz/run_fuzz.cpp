// Fuzzes a whole reconciliation: the input is split into the report files of a folder (see
// SplitRunInput), which is reconciled in both forms and both formats.
#include "fuzz/fuzz_main.h"

void tarvello::fuzz::FuzzOne(std::string_view input) { CheckRun(input, WorkFolder()); }
