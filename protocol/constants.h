// Settings of the program that are fixed at build time.
#pragma once

#include <string>

namespace tarvello::constants {

// The program's web page, linked from the short protocol page.
extern const std::string SiteAddress;

}  // namespace tarvello::constants
