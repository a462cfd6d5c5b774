// Fuzzes the RSV-1 section 6 reader: the input as the bytes of one report file.
#include "fuzz/fuzz_main.h"

void tarvello::fuzz::FuzzOne(std::string_view input) { CheckRSV1File(input); }
