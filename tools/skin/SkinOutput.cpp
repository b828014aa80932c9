#include "SkinOutput.h"

#include "SkinXml.h"

#include "Core/CErrorList.h"
#include "Core/CMemoryBlock.h"
#include "Core/CMemoryWriteBuffer.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace skin {

void writeDataSet(const tml::CDataSet& set, const std::string& path) {
    tml::CMemoryWriteBuffer buffer;
    if (tml::CErrorList* error = set.write(buffer)) {
        tml::CString text;
        tml::CErrorList::takeText(error, text, false);
        throw SkinError(path + ": " + std::string(text.toUTF8().chars8()));
    }
    tml::CMemoryBlock block;
    buffer.getData(block, true);
    const std::string bytes(reinterpret_cast<const char*>(block.data()), size_t(block.size()));
    // A file that already holds these bytes is left as it is, so that the build sees nothing new
    // (the programs that embed the skin are not packed again when a rebuilt tool gives the same
    // sets).
    {
        std::ifstream old(path, std::ios::binary);
        if (old) {
            const std::string held((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
            if (held == bytes) return;
        }
    }
    // A temporary file renamed into place: an interrupted build leaves no half-written set.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) throw SkinError(path + ": cannot be written");
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) throw SkinError(path + ": cannot be written");
}

int roundToInt(double value) {
    return int(value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5));
}

} // namespace skin
