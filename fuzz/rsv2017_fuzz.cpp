// Fuzzes the reader of calculations of contributions (РСВ): the input as the bytes of one report
// file.
#include "fuzz/fuzz_main.h"

void tarvello::fuzz::FuzzOne(std::string_view input) { CheckRSV2017File(input); }
