// Fuzzes the SZV-M reader: the input as one report file, read and checked for repeated persons.
#include "fuzz/fuzz_main.h"

void tarvello::fuzz::FuzzOne(std::string_view input) {
    const std::filesystem::path path = WorkFolder() / "ПФР_fuzz.xml";
    WriteFile(path, input);
    CheckSZVMFile(path);
}
