#pragma once
// Writing the generated data sets, and the scales every picture is stored at.
#include "Core/CDataSet.h"

#include <string>

namespace skin {

// The user-interface scales of every picture layer, glyph and brush, ascending.
constexpr double kScales[] = {0.8, 1.0, 1.25};

// Writes the set through its own writer into the file (replaced as a whole; a file that holds the
// same bytes already is not touched).
void writeDataSet(const tml::CDataSet& set, const std::string& path);

// Half away from zero, as the framework rounds.
int roundToInt(double value);

} // namespace skin
