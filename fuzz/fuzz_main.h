// The entry point of a fuzz target: runs one input and turns a broken promise into an abort,
// which libFuzzer reports with the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_checks.h"

namespace tarvello::fuzz {

// Defined by each target.
void FuzzOne(std::string_view input);

}  // namespace tarvello::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input =
        size == 0 ? std::string_view()
                  : std::string_view(reinterpret_cast<const char*>(data), size);
    try {
        tarvello::fuzz::FuzzOne(input);
    } catch (const tarvello::fuzz::TCheckFailure& failure) {
        std::fprintf(stderr, "fuzz check failed: %s\n", failure.what());
        std::abort();
    }
    return 0;
}
