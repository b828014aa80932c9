// libFuzzer target: arbitrary bytes as a point file, loaded into a CSV table the way the control
// surface imports one, sorted by its first column and walked as the import walks it. Whatever
// loads completely turns back into text that loads again to rows of the same shape. The load must stay
// linear: no line longer than a row can be is taken.
#include "Core/CCsvTable.h"
#include "Core/Log.h"
#include "FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace tml;

namespace {

using fuzzsupport::QuietLog;

// Stops the run at a broken expectation.
#define require(condition) fuzzsupport::requireAt((condition), __FILE__, __LINE__)

const std::string& scratchFile() {
    static const std::string path = [] {
        static QuietLog quiet;
        setLogListener(&quiet);
        return "/tmp/point-file-fuzz-" + std::to_string(::getpid()) + ".csv";
    }();
    return path;
}

bool writeBytes(const std::string& path, const void* bytes, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

// The same rows of the same numbers of cells. The texts may differ: a byte sequence that the
// lenient decoder takes as a lone surrogate is written back as another character.
bool sameShape(const CCsvTable& a, const CCsvTable& b) {
    if (a.count() != b.count()) return false;
    for (int r = 0; r < a.count(); ++r)
        if (a.row(r)->count() != b.row(r)->count()) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratchFile();
    require(writeBytes(path, data, size));
    CCsvTable table;
    const bool complete = table.load(CString(path.c_str()));
    for (int r = 0; r < table.count(); ++r)
        require(table.row(r)->count() >= 1 && table.row(r)->count() <= CCsvTable::kMaxLineChars + 1);

    // The import's walk: sorted by the first column, every row's cells read as numbers.
    table.sortByColumn(0, true);
    double previous = -INFINITY;
    for (int r = 0; r < table.count(); ++r) {
        const CString cell = table.getCell(r, 0);
        bool ok = false;
        double x = cell.isWide() ? parseDecimal(cell.chars16(), &ok) : parseDecimal(cell.chars8(), &ok);
        if (!ok || std::isnan(x)) x = 0.0;
        require(x >= previous);
        previous = x;
        for (int c = 1; c < 5; ++c) (void)table.getCell(r, c);
    }
    require(table.getCell(-1, 0).isEmpty() && table.getCell(table.count(), 0).isEmpty());

    if (complete) {
        CString text;
        const CString bytes = table.toText(text).toUTF8();
        require(writeBytes(path, bytes.chars8(), size_t(bytes.length())));
        CCsvTable again;
        if (again.load(CString(path.c_str()))) require(sameShape(table, again));
    }
    return 0;
}
