#pragma once
// What an effect declares to its host, as named texts in the order --info prints them.
#include "HostEffect.h"

#include <string>
#include <utility>
#include <vector>

namespace orlanhost {

using InfoList = std::vector<std::pair<std::string, std::string>>;

// A four-character code as its characters when all four are printable, else its decimal value.
std::string fourCharText(int32_t code);

// The effect record's fields and the answers to the name, version and category requests, then
// "initialDelay" after a resume (the effect is suspended again), then "param N" (name, display text
// and label) and "program N" entries. The effect must carry the magic.
InfoList describeEffect(HostEffect& effect);

// Whether the text is well-formed UTF-8, as hosts on Linux read every text an effect gives them.
bool isUTF8(const std::string& text);

// Compares the entries named in expected ("KEY=VALUE,KEY=VALUE") with info. Answers one line per
// entry that differs or is missing; empty when all match.
std::vector<std::string> compareInfo(const InfoList& info, const std::string& expected);

} // namespace orlanhost
