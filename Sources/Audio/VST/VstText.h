#pragma once
// Texts across the VST boundary. Hosts on Linux read and write UTF-8, in buffers of fixed sizes
// (VstTypes.h); our strings are Latin-1 or UTF-16 (CString.h). Names stored by earlier builds of the
// plug-in, which handed hosts Latin-1 bytes, still read as they were meant when a host sets them back.
#include "Core/CString.h"

namespace tml {

// Writes text into out as UTF-8: at most length bytes, ending before the first character that would
// not fit whole (a surrogate pair is one character), then zeros up to and including byte length.
void copyTextToHost(char* out, const CString& text, int length);

// The host's text at text, read up to its terminator or at most length bytes. Well-formed UTF-8 is
// decoded as UTF-8; so is text whose last character the end cuts short (the host cut it at its
// buffer's size), which then loses that character, when the rest shows that it is UTF-8: a whole
// character of several bytes before it, or more than the cut character's first byte. Any other text
// takes each byte as its Latin-1 character: that is what earlier builds handed hosts, and a lone
// byte from C2 to F4 at the end of plain ASCII is such a name's last letter (one cut at 23
// characters, say "... Compressé"). The text kept is the one the host reads back through
// copyTextToHost with the same length, so that the host and the editor show the same name: a
// Latin-1 text whose UTF-8 form is longer loses the characters that would not fit ("... Compress").
CString textFromHost(const char* text, int length);

} // namespace tml
