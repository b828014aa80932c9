// The control surface's point files: a band editor's layer in format 2 and an x-y curve in format
// 1, read from files with rows that do and do not read, written and read back, and the surfaces
// whose format switches the files off.
#include "UI/Controls/ControlSurfaceTestSupport.h"

#include "Core/FileTestSupport.h"
#include "Platform/CScriptedFileChooser.h"
#include "UI/CFileDialog.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tml::controlsurfacecsvtest {

using namespace tml::controlsurfacetest;

class ControlSurfaceCsvTest : public ControlSurfaceTestBase {
protected:
    std::string perform(const char* surfaceName, const char* event, const std::string& file) {
        const size_t slash = file.rfind('/');
        CAttrMap arguments;
        arguments.setFromText("path", CString(file.substr(0, slash + 1).c_str()));
        arguments.setFromText("filename", CString(file.substr(slash + 1).c_str()));
        const std::string error = takeMessage(surface(surfaceName)->runEvent(CString(event), arguments));
        loop.pump();
        return error;
    }
    std::string load(const char* surfaceName, const std::string& content) {
        const std::string file = folder / "in.csv";
        std::ofstream(file, std::ios::binary) << content;
        return perform(surfaceName, "perform-csv-load", file);
    }
    // The display texts (type 3) of component c of a bridge's elements.
    std::vector<std::string> values(const char* bridgeName, int32_t component = 0) {
        CParamBridge* b = bridge(bridgeName);
        std::vector<std::string> out;
        for (int32_t e = 0; e < b->getElementCount(0); ++e) {
            CString text;
            b->formatElementValue(0, e, component, text, 3);
            out.push_back(utf8(text));
        }
        return out;
    }
    int32_t count() { return int32_t(bridged(bridge("cs-count-bridge"), 0, 0)); }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    filetest::ScratchFolder folder;
};

TEST_F(ControlSurfaceCsvTest, FormatTwoRowsThatReadBecomeTheBandsAsOneUndoStep) {
    ASSERT_EQ(takeMessage(surface("eq")->setAttribute(CString("csv-table-format"), CString("2"), true)), "");
    // Comments, blank rows, a first cell below the range or with a space, a second cell that is no
    // number (which still removes the point 0.005 Hz below it), three cells (default dynamics),
    // and a last row without a line feed.
    ASSERT_EQ(load("eq", "# bands\n"
                         "1000,2,0.4,0.7,3 # mid\n"
                         "\n"
                         "19.99,1,0.5\n"
                         "300 ,1,0.5\n"
                         "100,-3,0.5\n"
                         "199.995,1,0.3\n"
                         "200,abc,0.5\n"
                         "5000,4,0.25,0.1,2\n"
                         "6000,5,0.5"),
              "");
    EXPECT_EQ(count(), 3);
    const std::vector<std::string> x = values("cs-freq-bridge");
    ASSERT_GE(x.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(x.begin(), x.begin() + 3),
              (std::vector<std::string>{"100.00", "1000.00", "5000.00"}));
    const std::vector<std::string> y = values("cs-gain-bridge");
    EXPECT_EQ(std::vector<std::string>(y.begin(), y.begin() + 3),
              (std::vector<std::string>{"-3.00", "2.00", "4.00"}));
    const std::vector<std::string> dyn = values("cs-dyn-bridge");
    EXPECT_EQ(std::vector<std::string>(dyn.begin(), dyn.begin() + 3),
              (std::vector<std::string>{"0.0000", "0.7000", "0.1000"}));
    EXPECT_EQ(history().back(), "CSV file load");

    // Written in format 2 ("0x2" reads as 2) and read back: the same bands.
    ASSERT_EQ(takeMessage(surface("eq")->setAttribute(CString("csv-table-format"), CString("0x2"), true)),
              "");
    const std::string saved = folder / "saved.csv";
    ASSERT_EQ(perform("eq", "perform-csv-save", saved), "");
    const std::string text = read(saved);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_EQ(text.find("\r\n"), text.find('\n') - 1) << text;
    ASSERT_EQ(load("eq", ""), "");
    EXPECT_EQ(count(), 0) << "a file without usable rows has no bands";
    ASSERT_EQ(perform("eq", "perform-csv-load", saved), "");
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(values("cs-freq-bridge"), x);
    EXPECT_EQ(values("cs-gain-bridge"), y);

    // A byte-order mark stays in the first cell, whose row then does not read.
    ASSERT_EQ(load("eq", "\xEF\xBB\xBF"
                         "100,1,0.5\n200,1,0.5\n"),
              "");
    EXPECT_EQ(count(), 1);

    // More rows than the count allows: the lowest eight are taken.
    std::string many;
    for (int i = 1; i <= 12; ++i) many += std::to_string(100 * i) + ",0,0.5\n";
    ASSERT_EQ(load("eq", many), "");
    EXPECT_EQ(count(), 8);

    // Format 0: the files are left alone.
    ASSERT_EQ(takeMessage(surface("eq")->setAttribute(CString("csv-table-format"), CString("0"), true)), "");
    ASSERT_EQ(load("eq", "500,1,0.5\n"), "");
    EXPECT_EQ(count(), 8);
    ASSERT_EQ(perform("eq", "perform-csv-save", folder / "none.csv"), "");
    EXPECT_FALSE(std::filesystem::exists(folder / "none.csv"));
}

TEST_F(ControlSurfaceCsvTest, FormatOneCurvesAlwaysReachBothEnds) {
    ASSERT_EQ(takeMessage(surface("curve")->setAttribute(CString("csv-table-format"), CString("1"), true)),
              "");
    // Without usable rows: 20 Hz and 20 kHz at 0 dB (the range ends at 16 kHz).
    ASSERT_EQ(load("curve", "# nothing\n19.99,3\n"), "");
    EXPECT_EQ(values("cs-xy-bridge"), (std::vector<std::string>{"20.00", "16000.00"}));
    EXPECT_EQ(values("cs-xy-bridge", 1), (std::vector<std::string>{"0.00", "0.00"}));

    // Two rows within 0.01 Hz give the later one; 20000.005 is the high end; a y beyond the range
    // is clamped.
    const size_t steps = history().size();
    ASSERT_EQ(load("curve", "1000,3\n1000.004,5\n20000.005,40\n"), "");
    EXPECT_EQ(history().size(), steps + 1) << "one undo step";
    EXPECT_EQ(values("cs-xy-bridge"), (std::vector<std::string>{"20.00", "1000.00", "16000.00"}));
    EXPECT_EQ(values("cs-xy-bridge", 1), (std::vector<std::string>{"0.00", "5.00", "15.00"}));

    // A layer without its own points parameter of format 2 writes one empty line per point; the
    // curve writes its two columns.
    const std::string saved = folder / "curve.csv";
    ASSERT_EQ(perform("curve", "perform-csv-save", saved), "");
    EXPECT_EQ(read(saved), "20.00,0.00\r\n1000.00,5.00\r\n16000.00,15.00\r\n");
    ASSERT_EQ(takeMessage(surface("eq")->setAttribute(CString("csv-table-format"), CString("1"), true)), "");
    ASSERT_EQ(takeMessage(surface("eq")->setAttribute(CString("csv-table-format"), CString("2"), true)), "");
    ASSERT_EQ(load("eq", "100,1,0.5\n200,1,0.5\n"), "");
    ASSERT_EQ(takeMessage(surface("eq")->setAttribute(CString("csv-table-format"), CString("1"), true)), "");
    ASSERT_EQ(perform("eq", "perform-csv-save", folder / "empty.csv"), "");
    EXPECT_EQ(read(folder / "empty.csv"), "\r\n\r\n");
}

TEST_F(ControlSurfaceCsvTest, ALargeFileLoadsInOnePassOverItsRows) {
    // 200,000 rows, each within 0.01 Hz of the one before: every row replaces the last point, so one
    // point remains, the last row's.
    ASSERT_EQ(takeMessage(surface("eq")->setAttribute(CString("csv-table-format"), CString("2"), true)), "");
    std::string rows;
    for (int i = 0; i < 200000; ++i) {
        const std::string x = std::to_string(1000000 + i); // 1000.000 Hz up to 1199.999 Hz
        rows += x.substr(0, 4) + "." + x.substr(4) + ",2,0.5\n";
    }
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(load("eq", rows), "");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("load_seconds", std::to_string(seconds));
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(values("cs-freq-bridge").front(), "1200.00");
}

TEST_F(ControlSurfaceCsvTest, TheDialogsAskForCsvFilesAndFailuresRunTheErrorCommands) {
    // The dialogs open whatever the format says.
    ASSERT_EQ(takeMessage(CFileDialog::init(CString("Test Orlan "))), "");
    {
        CScriptedFileChooser chooser;
        for (const auto& [event, mode] : {std::pair<const char*, int>{"csv-load", 0}, {"csv-save", 1}}) {
            ASSERT_EQ(takeMessage(surface("eq")->runEvent(CString(event))), "");
            loop.pump();
            ASSERT_FALSE(chooser.starts.empty()) << event;
            EXPECT_EQ(chooser.starts.back().options.mode, mode);
            ASSERT_EQ(chooser.starts.back().options.filters.size(), 1u);
            EXPECT_EQ(chooser.starts.back().options.filters[0].extension, "csv");
            EXPECT_EQ(chooser.starts.back().options.filters[0].description, "Comma-separated values file");
        }
        CFileDialog::releaseAll();
    }

    CObject* counter = nullptr;
    ASSERT_EQ(create(ui, "test:event-counter", "csv-errors", {}, &counter), "");
    for (const char* event : {"error-csv-load", "error-csv-save"})
        ASSERT_EQ(
            create(surface("eq"), "ui:view-command", event,
                   {{"on-event", event}, {"run-event", "count"}, {"run-event-target", "ui.csv-errors"}}),
            "");
    auto* errors = dynamic_cast<TestEventCounter*>(counter);
    ASSERT_NE(errors, nullptr);
    ASSERT_EQ(takeMessage(surface("eq")->setAttribute(CString("csv-table-format"), CString("2"), true)), "");
    ASSERT_EQ(load("eq", "100,1,0.5\n"), "");
    ASSERT_EQ(perform("eq", "perform-csv-load", folder / "missing.csv"), "");
    EXPECT_EQ(errors->count, 1);
    EXPECT_EQ(count(), 1) << "the points stay";
    ASSERT_EQ(perform("eq", "perform-csv-save", folder / "missing/out.csv"), "");
    EXPECT_EQ(errors->count, 2);

    // A save that fails part-way leaves the file that was there as it was, and no other file.
    const std::string kept = folder / "kept.csv";
    const std::string previous = "20.00,0.00,1.000,0.00,Peaking\r\n1000.00,3.00,0.500,0.00,Peaking\r\n";
    std::ofstream(kept, std::ios::binary) << previous;
    const std::vector<std::string> entries = filetest::folderEntries(folder.path());
    {
        filetest::FileSizeLimit limit(10);
        ASSERT_EQ(perform("eq", "perform-csv-save", kept), "");
    }
    EXPECT_EQ(errors->count, 3);
    EXPECT_EQ(read(kept), previous);
    EXPECT_EQ(filetest::folderEntries(folder.path()), entries);

    // Damaged files: a zero byte, a line no row can be; the points stay.
    const struct {
        const char* what;
        std::string bytes;
    } damaged[] = {
        {"a zero byte", std::string("100,1,0.5\n200,1,0.5\0\n300,1,0.5\n", 32)},
        {"one megabyte in one line", std::string(1 << 20, '1') + "\n"},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.what);
        const int before = errors->count;
        ASSERT_EQ(load("eq", d.bytes), "");
        EXPECT_EQ(errors->count, before + 1);
        EXPECT_EQ(count(), 1) << "the points stay";
    }
}

} // namespace tml::controlsurfacecsvtest
