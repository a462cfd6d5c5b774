// Settings of the program that are fixed at build time.
#pragma once

#include <string>
#include <string_view>

namespace tarvello::constants {

// The program's web page, linked from the short protocol page.
extern const std::string SiteAddress;

// The program's version ("0.1.0.5"), set once in the build.
inline constexpr std::string_view ProgramVersion = TARVELLO_VERSION;

}  // namespace tarvello::constants
