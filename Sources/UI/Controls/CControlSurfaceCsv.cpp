// CControlSurfaceEvents: the point files of the active layer as comma-separated values. Format 1
// has two columns, the components of the layer's xy parameter; format 2 five, the frequency, gain,
// bandwidth, dynamics and filter mode parameters; both as the parameters' display texts without
// units. "csv-table-format" chooses (1 or 2; anything else leaves both perform handlers idle).
// Files are read and written on the user-interface thread; a file is untrusted: rows that do not
// read are skipped, and a load takes at most as many points as the layer's count allows.
#include "Core/CCsvTable.h"
#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/Log.h"
#include "UI/CFileDialog.h"
#include "UI/CMinMax.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CControlSurfaceEvents.h"

#include <cmath>

namespace tml {

namespace surfacecsv {

// One accepted row of a file being loaded.
struct CControlSurfaceCsvPoint {
    double x = 0.0;
    CString yText;
    double y = 0.0;
    double bandwidth = 0.0;
    double dynamics = 0.0;
    CString filterMode;
};

// Frequencies taken, and how close two may lie before the later replaces the earlier.
constexpr double kLowest = 19.99;
constexpr double kHighest = 20000.01;
constexpr double kSame = 0.01;
// The most points of a layer whose count parameter gives no maximum.
constexpr int32_t kDefaultMaxPoints = 999;
// Files larger than this are not read.
constexpr int64_t kMaxFileBytes = int64_t(64) << 20;

bool readNumber(const CString& cell, double& value) {
    bool ok = false;
    value = cell.isWide() ? parseDecimal(cell.chars16(), &ok) : parseDecimal(cell.chars8(), &ok);
    return ok && !std::isnan(value);
}

// The table's last row when it came from text after the file's last line feed, which a point
// file does not hold: the table is rebuilt without it. False when the file cannot be read.
bool dropUnterminatedRow(const CString& path, CCsvTable& table) {
    CFileReader reader;
    if (CErrorList* error = reader.open(path, 0)) {
        delete error;
        return false;
    }
    int64_t size = 0;
    CMemoryBlock bytes;
    bool ok = true;
    if (CErrorList* error = reader.getSize(size)) {
        delete error;
        ok = false;
    }
    if (ok && (size < 0 || size > kMaxFileBytes)) ok = false;
    if (ok && size > 0) {
        bytes.setSize(int(size));
        if (CErrorList* error = reader.read(bytes.data(), int(size))) {
            delete error;
            ok = false;
        }
    }
    if (CErrorList* error = reader.close()) delete error;
    if (!ok || size == 0 || table.count() == 0) return ok;
    const uint8_t* data = bytes.data();
    int64_t start = size;
    while (start > 0 && data[start - 1] != '\n') --start;
    // Does the tail give a row: something but blanks before a comment?
    bool row = false;
    for (int64_t i = start; i < size && data[i] != '#'; ++i)
        if (data[i] != ' ' && data[i] != '\t' && data[i] != '\r') row = true;
    if (!row) return true;
    CCsvTable kept;
    for (int r = 0; r + 1 < table.count(); ++r) {
        COwnedArray<CString> cells;
        for (int c = 0; c < table.row(r)->count(); ++c) cells.add(new CString(table.row(r)->cell(c)));
        kept.addRow(cells);
    }
    table.clear();
    for (int r = 0; r < kept.count(); ++r) {
        COwnedArray<CString> cells;
        for (int c = 0; c < kept.row(r)->count(); ++c) cells.add(new CString(kept.row(r)->cell(c)));
        table.addRow(cells);
    }
    return true;
}

// The format the surface's attribute names: 1 or 2, else 0.
int32_t tableFormat(const CString& text) {
    bool ok = false;
    const int32_t format = text.isWide() ? parseInt(text.chars16(), &ok) : parseInt(text.chars8(), &ok);
    return ok && (format == 1 || format == 2) ? format : 0;
}

CUIParamValue normalizedOf(CUIParam* param, const CString& text, int32_t component) {
    CUIParamValue value;
    CParamBridge* bridge = param->bridge();
    if (bridge) value[component] = bridge->toNormalized(bridge->parseText(text, component), component);
    return value;
}

} // namespace surfacecsv

CErrorList* CControlSurfaceEvents::onCsvLoad() {
    CFileDialogRequest request;
    request.mode = 0;
    request.filters.findOrInsert(CString("csv"))->value() = CString("Comma-separated values file");
    request.resultEvent = CString("on-csv-load");
    TML_CHECK_OWNER(CFileDialog::createDialog(this, request), fullName());
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onCsvSave() {
    CFileDialogRequest request;
    request.mode = 1;
    request.filters.findOrInsert(CString("csv"))->value() = CString("Comma-separated values file");
    request.resultEvent = CString("on-csv-save");
    TML_CHECK_OWNER(CFileDialog::createDialog(this, request), fullName());
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onPerformCsvSave(CAttrMap* arguments) {
    const int32_t format = surfacecsv::tableFormat(getAttrString(CString("csv-table-format")));
    // Without a layer there are no points to write.
    if (format == 0 || activeLayer < 0 || activeLayer >= layers.count()) return nullptr;
    CControlSurfaceLayerInfo* layer = layers[activeLayer];
    if (!layer->minMaxX.resolve() || !layer->minMaxY.resolve()) return nullptr;

    CCsvTable table;
    CUIParam* const columns[5] = {layer->xParam, layer->yParam, layer->bwParam, layer->dynParam,
                                  layer->filterModeParam};
    for (int32_t i = 0; i < layer->pointCount; ++i) {
        table.addEmptyRow();
        const int row = table.count() - 1;
        CString text;
        if (format == 1) {
            if (!layer->xyParam) continue;
            for (int32_t component = 0; component < 2; ++component) {
                layer->xyParam->formatValue(i, text, 3, -1, component);
                table.setCell(row, component, text);
            }
        } else {
            for (int32_t column = 0; column < 5; ++column) {
                if (!columns[column]) continue;
                columns[column]->formatValue(i, text, 3, -1, 0);
                table.setCell(row, column, text);
            }
        }
    }
    table.sortByColumn(0, true);

    CString file(arguments ? arguments->getString(CString("path")) : CString());
    if (arguments) file.append(arguments->getString(CString("filename")));
    // The file is replaced as a whole: a failure leaves the one that was there untouched.
    CMemoryWriteBuffer buffer;
    CString text;
    CErrorList* failure = buffer.writeText(table.toText(text).toUTF8(), false);
    if (!failure) {
        CMemoryBlock bytes;
        buffer.getData(bytes, true);
        failure = CFileWriter::replaceFile(file, bytes.data(), bytes.size());
    }
    if (failure) {
        delete failure;
        TML_CHECK_OWNER(runCommand(CString("error-csv-save"), nullptr), fullName());
    }
    return nullptr;
}

CErrorList* CControlSurfaceEvents::onPerformCsvLoad(CAttrMap* arguments) {
    using surfacecsv::CControlSurfaceCsvPoint;
    const int32_t format = surfacecsv::tableFormat(getAttrString(CString("csv-table-format")));
    if (format == 0 || activeLayer < 0 || activeLayer >= layers.count()) return nullptr;
    CControlSurfaceLayerInfo* layer = layers[activeLayer];

    CString file(arguments ? arguments->getString(CString("path")) : CString());
    if (arguments) file.append(arguments->getString(CString("filename")));
    CCsvTable table;
    if (!table.load(file) || !surfacecsv::dropUnterminatedRow(file, table)) {
        TML_CHECK_OWNER(runCommand(CString("error-csv-load"), nullptr), fullName());
        return nullptr;
    }

    // Format 1 always has points at both ends of the range.
    if (format == 1) {
        bool low = false;
        bool high = false;
        for (int r = 0; r < table.count(); ++r) {
            double x = 0;
            if (!surfacecsv::readNumber(table.getCell(r, 0), x) ||
                !(x > surfacecsv::kLowest && x < surfacecsv::kHighest))
                continue;
            low = low || std::fabs(x - 20.0) < surfacecsv::kSame;
            high = high || std::fabs(x - 20000.0) < surfacecsv::kSame;
        }
        COwnedArray<CString> cells;
        cells.add(CString("20.0"));
        cells.add(CString("0.0"));
        if (!low) table.addRow(cells);
        *cells[0] = CString("20000.0");
        if (!high) table.addRow(cells);
    }
    table.sortByColumn(0, true);

    double defaultDynamics = 0.0;
    if (layer->dynParam) {
        CString text;
        layer->dynParam->formatDefaultValue(text, 0, 0, 0);
        if (!surfacecsv::readNumber(text, defaultDynamics)) defaultDynamics = 0.0;
    }
    COwnedArray<CControlSurfaceCsvPoint> points;
    for (int r = 0; r < table.count(); ++r) {
        const CCsvRow* row = table.row(r);
        if (row->count() < 2) continue;
        double x = 0;
        if (!surfacecsv::readNumber(row->cell(0), x) ||
            !(x > surfacecsv::kLowest && x < surfacecsv::kHighest))
            continue;
        // A later row replaces what lies within 0.01 of it, even when it is not taken itself. The
        // rows come in ascending order, so those are the last points taken.
        while (points.count() > 0 && x - points[points.count() - 1]->x < surfacecsv::kSame)
            points.removeAt(points.count() - 1);
        auto point = new CControlSurfaceCsvPoint();
        point->x = x;
        if (format == 1) {
            point->yText = row->cell(1);
        } else {
            if (row->count() < 3 || !surfacecsv::readNumber(row->cell(1), point->y) ||
                !surfacecsv::readNumber(row->cell(2), point->bandwidth)) {
                delete point;
                continue;
            }
            if (row->count() >= 4) {
                if (!surfacecsv::readNumber(row->cell(3), point->dynamics)) point->dynamics = 0.0;
            } else {
                point->dynamics = defaultDynamics;
            }
            point->filterMode = row->count() >= 5 ? row->cell(4) : CString("Peaking");
        }
        points.add(point);
    }

    TML_CHECK_OWNER(setFreeformDrawing(activeLayer, false), fullName());

    // No more points than the layer can count; the rest of the file is ignored.
    int32_t limit = surfacecsv::kDefaultMaxPoints;
    if (layer->countParam && layer->countParam->bridge()) {
        const double most = std::floor(layer->countParam->bridge()->fromNormalized(1.0, 0));
        limit = most < 0 ? 0 : most < double(limit) ? int32_t(most) : limit;
    }
    while (points.count() > limit) points.removeAt(points.count() - 1);
    const int32_t n = points.count();

    CUIParam* targets[5] = {};
    int32_t targetCount = 0;
    if (format == 1) {
        if (layer->xyParam) targets[targetCount++] = layer->xyParam;
    } else {
        for (CUIParam* param :
             {layer->xParam, layer->yParam, layer->bwParam, layer->dynParam, layer->filterModeParam})
            if (param) targets[targetCount++] = param;
    }
    for (int32_t t = 0; t < targetCount; ++t) changeCombiner.addUIParam(targets[t]);
    if (layer->countParam) {
        CUIParamValue count;
        count[0] = n;
        layer->countParam->setValue(0, count, -1);
    }
    if (n > 0) {
        CArray<CUIParamValue> plain;
        for (int32_t t = 0; t < targetCount; ++t) {
            CUIParam* param = targets[t];
            plain.clear();
            for (int32_t j = 0; j < n; ++j) {
                const CControlSurfaceCsvPoint& point = *points[j];
                CUIParamValue value;
                if (param == layer->xyParam) {
                    value[0] = surfacecsv::normalizedOf(param, CString::fromReal(point.x, 4), 0)[0];
                    const double y = surfacecsv::normalizedOf(param, point.yText, 1)[1];
                    value[1] = y < 0 ? 0 : y > 1 ? 1 : y;
                } else if (param == layer->filterModeParam) {
                    value = surfacecsv::normalizedOf(param, point.filterMode, 0);
                } else {
                    const double number = param == layer->xParam    ? point.x
                                          : param == layer->yParam  ? point.y
                                          : param == layer->bwParam ? point.bandwidth
                                                                    : point.dynamics;
                    value = surfacecsv::normalizedOf(param, CString::fromReal(number, 4), 0);
                }
                plain.add(value);
            }
            param->setNormValues(0, n, &plain[0], true, -1);
        }
    }
    changeCombiner.commit(CString("CSV file load"));
    return nullptr;
}

} // namespace tml
