/*
 * Gives the header's extern SiteAddress its one definition and value.
 */
#include "protocol/constants.h"

namespace tarvello::constants {

const std::string SiteAddress = "https://tarvello.example.org/";

}  // namespace tarvello::constants
