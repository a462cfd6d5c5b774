// Fuzzes the SZV-M reader: the input as the bytes of one report file, read and checked for
// repeated persons.
#include "fuzz/fuzz_main.h"

void tarvello::fuzz::FuzzOne(std::string_view input) { CheckSZVMFile(input); }
