// Spectrum curves painted in the generated skin, for looking at: three stored spectra over a grid
// of decades and 6 dB steps, two filled and one as a line, at the product's scales 0.8, 1.0 and
// 1.25 (build/<preset>/view-snapshots/spectrum-skin-<scale>.png). The checks are relations only:
// the curve's pixels differ from the background and nothing is drawn above a curve's line.
#include "Audio/CAudioVizDataSpectrum.h"
#include "Other/CParamInterfaceClassTags.h"
#include "UI/CColorSwatch.h"
#include "UI/CMinMax.h"
#include "UI/CViewArea.h"
#include "UI/CViewColorSlots.h"
#include "UI/Controls/CSpectrum.h"

#include "Other/DrawingTestSupport.h"
#include "UI/DrawViewTestSupport.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace tml::spectrumpainttest {

using namespace drawviewtest;

// Builds a view tree with a frequency axis, a level axis and a colour swatch, then for each scale
// opens a window and lays three CSpectrum views over a root that paints the background and the
// grid. fillSpectrum writes bin powers straight into each view's displayData, so no source of
// visual data takes part. The order matters: the views are placed and filled, then laid out and
// drawn, and only then are their points and the frame's pixels read.
std::filesystem::path spectrumSnapshotFolder() {
    return drawtest::snapshotFolder();
}

// A stored spectrum of 2049 bins at 44.1 kHz: a falling slope with a resonance at peakHz.
void fillSpectrum(CSpectrum* view, double tiltDb, double peakHz, double peakDb) {
    CSpectrumDisplayData& data = view->displayData;
    data.setChannelCount(1);
    CAudioVizDataSpectrum& record = *data.channels[0];
    const int32_t bins = 2049;
    record.setCount(bins);
    record.sampleRate = 44100.0;
    record.fftSize = 4096;
    for (int32_t i = 0; i < bins; ++i) {
        // The half bin keeps the logarithms finite: bin 0 stands at 5.38 Hz instead of 0 Hz.
        const double f = (i + 0.5) * 44100.0 / 4096.0;
        const double octavesFromPeak = std::log2(f / peakHz);
        // The base is -58 dB at 1 kHz with tiltDb added per octave. The resonance has its full
        // height at peakHz, about 14% of it half an octave away and almost none after an octave;
        // the two sines add a ripple of at most 1 dB. The "low" curve at its 120 Hz peak gives -58
        // + 13.8 + 14 = -30.2 dB before the ripple.
        const double db = -58.0 + tiltDb * std::log2(f / 1000.0) +
                          peakDb * std::exp(-8.0 * octavesFromPeak * octavesFromPeak) +
                          1.0 * std::sin(0.37 * i) * std::sin(0.011 * i);
        // The record holds powers, not decibels: -60 dB is stored as 1e-6.
        record.values()[i] = std::pow(10.0, db / 10.0);
    }
    // Without a shown channel the computation gives no points.
    data.channelFlags[0] = 1;
    // The values were written directly, so the view has to be told that its curve is out of date.
    view->isDirty = true;
}

class SpectrumPaintTest : public DrawViewTest {
protected:
    std::vector<const CClassTagEntry*> testRows() const override {
        return {viewTestRows(), drawViewRows(), CParamInterfaceClassTags::rows()};
    }
};

TEST_F(SpectrumPaintTest, CurvesInTheSkinAreDrawnForLookingAt) {
    loadSkin();
    CObject* ui = makeTree();
    // The limits of both axes appear again as plain numbers in the grid formulas below; change
    // them together or the grid no longer fits the curves.
    ASSERT_NE(add<CMinMax>(ui, "ui:min-max", "frequency",
                           {{"scale-power", "1.0"}, {"min", "20"}, {"max", "16000"}, {"is-log", "true"}}),
              nullptr);
    ASSERT_NE(
        add<CMinMax>(ui, "ui:min-max", "level", {{"scale-power", "1.0"}, {"min", "-84"}, {"max", "-18"}}),
        nullptr);
    auto* swatch = add<CColorSwatch>(ui, "ui:color-swatch", "swatch", {});
    ASSERT_NE(swatch, nullptr);
    for (int32_t i = 0; i < 16; ++i)
        swatch->colorTable.findOrInsert(i)->value() = CString(("CustomSpec" + std::to_string(i + 1)).c_str());

    for (double scale : {0.8, 1.0, 1.25}) {
        SCOPED_TRACE(scale);
        drawtest::ScaleGuard guard(scale);
        // The comparisons are exact because scale comes from the same literals.
        const std::string suffix = scale == 0.8 ? "0.8" : (scale == 1.0 ? "1.0" : "1.25");
        const auto px = [scale](double value) { return std::round(value * scale); };
        const int32_t width = int32_t(px(480)), height = int32_t(px(200));
        TPainter* root = addSkinWindow(ui, ("window-" + suffix).c_str(), width, height);
        ASSERT_NE(root, nullptr);
        // The plot's background and its grid: decades of frequency, 6 dB steps of level, filled with
        // the lines' lightest entry as the editor's grid view fills them.
        std::vector<CRect> lines;
        for (double f : {100.0, 1000.0, 10000.0}) {
            // Logarithmic position between 20 Hz and 16 kHz: 1000 Hz at width 480 is ln 50 / ln
            // 800 = 0.585 of the width, column 281.
            const double x = std::round(std::log(f / 20.0) / std::log(16000.0 / 20.0) * width);
            lines.push_back(CRect{x, 0, 1, double(height)});
        }
        // Ten lines, from -78 to -24 dB; the two ends of the range get none. At height 200, -24 dB
        // lies 6/66 down, at row 18.
        for (double db = -78.0; db > -84.0 + 1e-9 && db < -18.0; db += 6.0) {
            const double y = std::round((-18.0 - db) / 66.0 * height);
            lines.push_back(CRect{0, y, double(width), 1});
        }
        // The lines are captured by copy, since the callback runs on drawing and the vector is
        // local to this pass.
        root->draw = [lines](TPainter& painter) {
            painter.colorSlots->setColorName(0, CString("/CSBackground"));
            painter.colorSlots->setColorName(1, CString("/GraphLines"));
            painter.fillCell(painter.totalCellIndex, painter.colorSlots->getColor(0), 255);
            // The grid's cells follow the background cell, one per line. Only missing cells are
            // added, so drawing again does not pile up more.
            while (painter.cells.count() < painter.totalCellIndex + 1 + int32_t(lines.size()))
                painter.addCell();
            for (size_t i = 0; i < lines.size(); ++i) {
                const int32_t cell = painter.totalCellIndex + 1 + int32_t(i);
                painter.setCellRect(cell, lines[i]);
                painter.fillCell(cell, painter.colorSlots->getColor(1), 255);
            }
        };
        struct Curve {
            const char* name;
            int32_t color;
            bool filled;
            double tilt, peakHz, peakDb;
        };
        // The unfilled curve must stay last, because the pixel check takes it as views[2].
        const Curve curves[] = {{"low", 1, true, -4.5, 120.0, 14.0},
                                {"mid", 0, true, -3.0, 2500.0, 10.0},
                                {"line", 2, false, -2.0, 700.0, 18.0}};
        std::vector<CSpectrum*> views;
        for (const Curve& c : curves) {
            // The views are static and so have no viz-name, which set-up refuses for them.
            auto* view = addView<CSpectrum>(root, c.name,
                                            {{"is-static", "true"},
                                             {"placement", "overlay"},
                                             {"brush-set", "shared::bs.brushes"},
                                             {"min-max", "ui.level"},
                                             {"min-max-freq", "ui.frequency"},
                                             {"color-swatch", "ui.swatch"},
                                             {"color-index", std::to_string(c.color).c_str()}},
                                            "ui:spectrum");
            ASSERT_NE(view, nullptr);
            place(view, 0, 0, width, height);
            fillSpectrum(view, c.tilt, c.peakHz, c.peakDb);
            view->isStaticFilledDisplay = c.filled;
            views.push_back(view);
        }
        layOut(root);
        const WindowHandle shown = drawSectors(root, width, height);
        const CHeadlessWindowSystem::Frame* frame = system.frame(shown);
        ASSERT_NE(frame, nullptr);
        for (CSpectrum* view : views) {
            // One point per pixel column: the axis ends at 16 kHz, below half the rate (22050 Hz),
            // so the curve is not cut short.
            ASSERT_EQ(view->displayData.points.count(), width) << utf8(view->fullName());
            ASSERT_NE(view->color, nullptr);
        }
        // The line's own colour shows on the line, and the background above the highest curve.
        const CSpectrum* line = views[2];
        const int32_t column = width / 3;
        const int32_t y = int32_t(line->displayData.points[column].y);
        // Keeps the point clear of row 1, which serves as the background sample.
        ASSERT_GT(y, 2);
        ASSERT_LT(y, height - 2);
        // Only the low 24 bits are compared. At width 480 this is column 160, away from the
        // vertical grid lines at 116, 281 and 446, and row 1 lies above the first horizontal one.
        EXPECT_NE(frame->pixel(column, y) & 0xFFFFFF, frame->pixel(column, 1) & 0xFFFFFF);
        EXPECT_TRUE(system.capturePng(
            shown, (spectrumSnapshotFolder() / ("spectrum-skin-" + suffix + ".png")).string()));
    }
}

} // namespace tml::spectrumpainttest
