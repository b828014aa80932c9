#pragma once
// Palettes from their text sources (Gfx/Skin/Palettes/NAME.txt). One statement a line; "#" followed
// by a blank (or ending the line) starts a comment:
//   include FILE                       the statements of FILE (relative to this file's folder)
//   set VAR = STOP                     a named colour for later stops ($VAR)
//   NAME = STOP STOP [STOP [STOP]] [OPACITY]
//                                      a colour: its ramp's stops spread evenly over entries 0..255
//                                      (linear per channel, darkest first), opacity 0..1 (1)
//   group NAME COUNT = RAMP .. RAMP    entries NAME|0 .. NAME|COUNT-1, their ramps blended evenly
//                                      from the first ramp through the others to the last
//   derive ENDING = FROM OP            a required name that is not written out is BASE+FROM ("-":
//                                      BASE itself) changed by OP, BASE being the name without its
//                                      state suffix (from its first "_"), by the rule whose ENDING
//                                      is the longest ending of the name that holds the whole suffix
//                                      ("Text_Active" before "_Active"). OP is "lighten P" or
//                                      "darken P" (P percent toward white or black), "tint STOP P"
//                                      (toward that colour) or "contrast P" (toward the ramp's
//                                      middle entry); groups are derived entry by entry.
// A STOP is #rrggbb, $VAR, mix(A,B,P), lighten(A,P) or darken(A,P) (P in percent, no blanks).
// A later definition of a name replaces an earlier one. The palette must end up with exactly the
// names and groups of SkinPaletteNames, and no ramp may get darker toward its light end.
#include "Other/CPalette.h"

#include <string>

namespace skin {

void buildPalette(const std::string& sourcePath, tml::CPalette& palette);

} // namespace skin
