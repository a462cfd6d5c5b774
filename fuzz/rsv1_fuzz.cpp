// Fuzzes the RSV-1 section 6 reader: the input as one report file.
#include "fuzz/fuzz_main.h"

void tarvello::fuzz::FuzzOne(std::string_view input) {
    const std::filesystem::path path = WorkFolder() / "PFR-700-Y-fuzz.xml";
    WriteFile(path, input);
    CheckRSV1File(path);
}
