// Fuzzes the reader of calculations of contributions (РСВ): the input as one report file.
#include "fuzz/fuzz_main.h"

void tarvello::fuzz::FuzzOne(std::string_view input) {
    const std::filesystem::path path = WorkFolder() / "NO_RASCHSV_fuzz.xml";
    WriteFile(path, input);
    CheckRSV2017File(path);
}
