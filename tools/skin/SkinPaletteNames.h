#pragma once
// The colour names every palette of the skin holds: the plain names (base names with their state
// suffixes) and the gradient groups with their entry counts.
#include <map>
#include <set>
#include <string>

namespace skin {

// The 465 plain names.
const std::set<std::string>& paletteColorNames();
// The 10 groups and their entry counts (8 of 32, 2 of 64).
const std::map<std::string, int>& paletteGroups();

} // namespace skin
