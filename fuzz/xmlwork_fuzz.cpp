// Fuzzes the XML reader: any text through Parse, then a walk over the whole tree.
#include "fuzz/fuzz_main.h"

void tarvello::fuzz::FuzzOne(std::string_view input) { CheckXml(input); }
