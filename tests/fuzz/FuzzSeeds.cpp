// Writes a small seed corpus for the fuzz targets into a folder: valid compressed data blocks of a
// few sizes, a stream of strings, compiled object descriptions, and stored forms of parameter
// values, change streams and parameter info streams (behind the byte that makes the parameter
// target pick their reader), and presets, banks, a preset list and state chunks (behind the byte
// that makes the preset target pick its reader), visualisation payloads (behind the byte that
// makes the visualisation target pick its reader), bank streams for the registry target, host
// sessions for the automation target, encoded skin images and the skin's data sets (behind the byte
// that makes the skin set target pick their reader), stored spectra, paragraphs of marked-up text with
// keys for the text target, point files, per-user items as files and as data (behind the byte that
// picks the item), and preset and bank files (behind the byte that picks the kind).
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioVizDataInfo.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizDataRGB.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Audio/CAudioVizSlotManager.h"
#include "Audio/CAudioWrapper.h"
#include "AutomationOps.h"
#include "Core/CApplicationData.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/FourCC.h"
#include "Other/CBrushSet.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CPalette.h"
#include "Other/CParamInterfaceMessage.h"
#include "UI/Controls/CSpectrumData.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

using namespace tml;

namespace {

// Copies a file as it is.
bool copyFile(const char* from, const std::string& to) {
    FILE* in = std::fopen(from, "rb");
    FILE* out = std::fopen(to.c_str(), "wb");
    bool copied = in && out;
    char buffer[4096];
    for (size_t n; copied && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        copied = std::fwrite(buffer, 1, n, out) == n;
    if (in) std::fclose(in);
    if (out && std::fclose(out) != 0) copied = false;
    return copied;
}

bool save(const std::string& path, CMemoryWriteBuffer& buffer) {
    CMemoryBlock block;
    buffer.getData(block, true);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(block.data(), 1, size_t(block.size()), file) == size_t(block.size());
    return std::fclose(file) == 0 && ok;
}

// Saves buffer as path unless an error (logged here) came first; whether the file was written.
bool saveUnlessFailed(CErrorList* error, const std::string& path, CMemoryWriteBuffer& buffer) {
    if (error) {
        CErrorList::logAndDelete(error);
        return false;
    }
    return save(path, buffer);
}

// Writes path: the selector byte that picks a target's reader, then what fill writes; whether the
// file was written.
template <typename Fill> bool writeSelected(const std::string& path, uint8_t selector, Fill&& fill) {
    CMemoryWriteBuffer buffer;
    CErrorList* error = buffer.write(&selector, 1);
    if (!error) error = fill(buffer);
    return saveUnlessFailed(error, path, buffer);
}

// A change of the format over count elements from first, with values (or item indices into items).
CAudioParamChange changeOf(int32_t group, int32_t first, int32_t count, int32_t elementSize, int32_t dataType,
                           const double* values, const CAudioParamData* items) {
    CAudioParamChange change;
    change.group = group;
    change.firstElement = first;
    change.elementCount = count;
    change.resize = true;
    change.format.elementSize = elementSize;
    change.format.dataType = dataType;
    change.format.revision = 2;
    change.values = values;
    change.data = items;
    return change;
}

// The parameter target's seeds: the first byte picks the reader (0 real, 1 real pairs, 2 strings,
// 3 raw data: stored forms; 4: a change stream; 5: an info stream naming the target's converters).
int writeParamSeeds(const std::string& folder) {
    int failures = 0;
    const double reals[] = {0.5, -12.25, 3, 1e-9, 96, 0};
    CAudioParamData items;
    for (const char* text : {"Default", "Vocal bus", "", "Drums"}) items.addString(CString(text));
    const double indices[] = {1, 2, 3, 4};

    auto write = [&](const char* name, uint8_t selector, auto&& fill) {
        if (!writeSelected(folder + "/" + name, selector, fill)) ++failures;
    };
    const struct {
        const char* name;
        uint8_t selector;
        int32_t elementSize;
        int32_t dataType;
        const double* values;
    } storages[] = {
        {"param-real", 0, 1, 0, reals},
        {"param-real-pairs", 1, 2, 0, reals},
        {"param-strings", 2, 1, 1, indices},
        {"param-raw", 3, 1, 2, indices},
    };
    for (const auto& s : storages) {
        write(s.name, s.selector, [&](CMemoryWriteBuffer& out) -> CErrorList* {
            CAudioParamStorage storage;
            const CAudioParamChange redefine = changeOf(CAudioParamChange::kRedefine, 0, 2 / s.elementSize,
                                                        s.elementSize, s.dataType, s.values, &items);
            const CAudioParamChange group2 =
                changeOf(2, 1, 2, s.elementSize, s.dataType, s.values + 1, &items);
            for (const CAudioParamChange* change : {&redefine, &group2})
                if (CErrorList* error = storage.applyChange(*change)) return error;
            return storage.save(out, -1);
        });
    }
    write("param-change-real", 4,
          [&](CMemoryWriteBuffer& out) { return changeOf(1, 2, 3, 2, 0, reals, nullptr).save(out); });
    write("param-change-strings", 4, [&](CMemoryWriteBuffer& out) {
        return changeOf(CAudioParamChange::kRedefine, 0, 3, 1, 1, indices, &items).save(out);
    });
    write("param-info-band", 5, [&](CMemoryWriteBuffer& out) {
        CAudioParamInfo info;
        info.valid = true;
        info.isStorable = info.isGlobal = true;
        info.format.elementSize = 3;
        info.name = "audio.band";
        const struct {
            const char* converter;
            double minimum;
            double maximum;
        } components[] = {{"f", 20, 21000}, {"g", 0.25, 4}, {"e", 0, 2}};
        for (const auto& c : components) {
            info.converterNames.add(CString(c.converter));
            info.minimumValues.add(c.minimum);
            info.maximumValues.add(c.maximum);
        }
        info.defaultRows.addNew()->assign(reals, 6);
        info.defaultRows.addNew()->assign(reals + 3, 3);
        return info.save(out);
    });
    write("param-info-names", 5, [&](CMemoryWriteBuffer& out) {
        CAudioParamInfo info;
        info.valid = true;
        info.format.elementSize = 1;
        info.format.dataType = CAudioParamFormat::kString;
        info.converterNames.add(CString("x"));
        info.minimumValues.add(0);
        info.maximumValues.add(8388608);
        info.data.addString(CString("L"));
        info.data.addString(CString("R"));
        info.defaultRows.addNew()->assign(indices, 2);
        return info.save(out);
    });
    write("param-info-times", 5, [&](CMemoryWriteBuffer& out) {
        CAudioParamInfo info;
        info.valid = true;
        info.format.elementSize = 2;
        for (const char* converter : {"t", "n"}) {
            info.converterNames.add(CString(converter));
            info.minimumValues.add(0);
            info.maximumValues.add(5);
        }
        info.defaultRows.addNew()->assign(reals, 4);
        return info.save(out);
    });
    return failures;
}

// A routing entry as a run-time parameter stores it: definition name, then the stored values.
CErrorList* routingEntry(CMemoryBlock& out, const char* definition, std::initializer_list<double> values) {
    CAudioParamStorage storage;
    CAudioParamFormat format;
    format.elementSize = 1;
    storage.setFormat(format);
    CAudioParamChange change;
    change.group = CAudioParamChange::kRedefine;
    change.elementCount = int32_t(values.size());
    change.resize = true;
    change.format = format;
    change.values = values.begin();
    if (CErrorList* error = storage.applyChange(change)) return error;
    CMemoryWriteBuffer buffer;
    if (CErrorList* error = buffer.writeString(CString(definition))) return error;
    if (CErrorList* error = storage.save(buffer, -1)) return error;
    buffer.getData(out, true);
    return nullptr;
}

// The preset target's seeds: the first byte picks the reader (0 preset, 1 bank, 2 preset list,
// 3 preset state chunk, 4 bank state chunk).
int writePresetSeeds(const std::string& folder) {
    COwnedArray<CAudioPresetBank> banks;
    CAudioPresetBank* bank = banks.addNew();
    bank->name = "Factory ROM";
    CErrorList* error = nullptr;
    const struct {
        const char* name;
        double midSide;
        double sidechain;
    } presets[] = {{"zz99:Default", 0, 0}, {"zz99:Mid Side", 1, 0}, {"zz99:Keyed", 0, 5}};
    for (const auto& p : presets) {
        CAudioPreset* preset = bank->addPreset();
        preset->name = p.name;
        auto entry = [&](const char* name) -> CMemoryBlock& {
            return preset->entries.findOrInsert(CString(name))->value();
        };
        if (!error) error = routingEntry(entry("ms-pairs"), "io.ms-pairs", {p.midSide, 0, 0, 0});
        if (!error) error = routingEntry(entry("sidechain"), "io.sidechain", {0, 1, p.sidechain, 3});
        if (!error) error = routingEntry(entry("sidechain-mute"), "io.sidechain-mute", {0, 0});
        if (!error) error = routingEntry(entry("modOrlanCompressor.threshold"), "threshold", {-15, -12, -9});
        entry("empty");
        entry("raw").assign("0123456789abcdef0123456789abcdef!", 33);
    }
    CAudioPresetBank* second = banks.addNew();
    second->name = "EQ";
    second->addPreset()->copyFrom(*bank->preset(1));
    if (error) {
        CErrorList::logAndDelete(error);
        return 1;
    }

    int failures = 0;
    auto write = [&](const char* name, uint8_t selector, auto&& fill) {
        if (!writeSelected(folder + "/" + name, selector, fill)) ++failures;
    };
    write("preset", 0, [&](CMemoryWriteBuffer& out) { return bank->preset(2)->save(out); });
    write("preset-bank", 1, [&](CMemoryWriteBuffer& out) { return bank->save(out); });
    write("preset-list", 2, [&](CMemoryWriteBuffer& out) { return CAudioPresetBank::saveList(out, banks); });
    write("preset-chunk", 3, [&](CMemoryWriteBuffer& out) { return bank->preset(0)->saveStateChunk(out); });
    write("preset-bank-chunk", 4, [&](CMemoryWriteBuffer& out) { return bank->saveStateChunk(out); });
    // A bank chunk whose header names its current program, as the plug-in writes one.
    write("preset-bank-chunk-program", 4, [&](CMemoryWriteBuffer& out) -> CErrorList* {
        for (const uint32_t word : {CAudioWrapper::kChunkProgramMark, 2u, 0u, 0u})
            TML_CHECK(out.writeInt(int32_t(word)));
        return bank->saveBlock(out);
    });
    return failures;
}

// The visualisation target's seeds: the first byte picks the reader (0 a "viz-data" payload with
// every kind of item, in slot and export records; 1 an "export-slot-names" payload).
int writeVizSeeds(const std::string& folder) {
    CAudioVizDataMeter meter;
    meter.time = 1.5;
    meter.value = 0.25;
    meter.peak = 0.5;
    CAudioVizDataSpectrum spectrum;
    const double bins[] = {-60, -48, -30, -12, -6, -3};
    spectrum.setValues(bins, 6);
    spectrum.sampleRate = 48000;
    spectrum.fftSize = 8;
    spectrum.mode = 2;
    spectrum.averagingTime = 0.5;
    CAudioVizDataInfo info;
    info.text = CString("gain reduction");
    info.value = 3;
    info.exportSlot = 4;
    CAudioVizDataRGB rgb;
    rgb.blue = 1.0;
    CAudioVizData plain;

    CErrorList* error = nullptr;
    CMemoryWriteBuffer staging;
    CMemoryWriteBuffer payload;
    const uint8_t vizSelector = 0;
    auto check = [&](CErrorList* result) {
        if (!error) error = result;
    };
    check(payload.write(&vizSelector, 1));
    check(payload.writeDouble(12.25));
    check(payload.writeInt(3));
    check(payload.writeString(CString("plugin.modMain.modMeterOut")));
    for (const CAudioVizData* item :
         {static_cast<const CAudioVizData*>(&meter), static_cast<const CAudioVizData*>(&spectrum),
          static_cast<const CAudioVizData*>(&plain)})
        check(CAudioVizData::writeFramed(payload, *item, staging));
    for (const CAudioVizData* item :
         {static_cast<const CAudioVizData*>(&info), static_cast<const CAudioVizData*>(&rgb)}) {
        check(payload.writeInt(1));
        check(payload.writeString(CString("plugin.modMain.modSpectrum")));
        check(CAudioVizData::writeFramed(payload, *item, staging));
    }
    check(payload.writeInt(0));

    CAudioVizSlotManager manager;
    manager.setExportSlotName(2, CString("3: Unnamed instance (1)|color=5"), 1);
    manager.setExportSlotName(47, CString("48: Drums (L/R)|color=-1"), 2);
    CMemoryWriteBuffer names;
    const uint8_t namesSelector = 1;
    check(names.write(&namesSelector, 1));
    check(manager.writeExportSlotNames(names));
    if (error) {
        CErrorList::logAndDelete(error);
        return 1;
    }
    int failures = 0;
    if (!save(folder + "/viz-data", payload)) ++failures;
    if (!save(folder + "/viz-export-slot-names", names)) ++failures;
    return failures;
}

// The registry target's seeds: bank streams as its master registry ("zz99" over the registry
// fixture's definitions) takes them, one whole, one with a foreign program, one with more programs
// than the session bank.
int writeRegistrySeeds(const std::string& folder) {
    int failures = 0;
    const struct {
        const char* file;
        std::initializer_list<const char*> names;
    } banks[] = {
        {"registry-bank", {"zz99:One", "zz99:Two", "zz99:Three"}},
        {"registry-bank-foreign", {"zz99:One", "QLEU:Two"}},
        {"registry-bank-long", {"zz99:1", "zz99:2", "zz99:3", "zz99:4", "zz99:5"}},
    };
    for (const auto& b : banks) {
        CAudioPresetBank bank;
        bank.name = "Session";
        CErrorList* error = nullptr;
        double value = 1;
        for (const char* name : b.names) {
            CAudioPreset* preset = bank.addPreset();
            preset->name = name;
            auto entry = [&](const char* key) -> CMemoryBlock& {
                return preset->entries.findOrInsert(CString(key))->value();
            };
            if (!error) error = routingEntry(entry("gain"), "audio.modMain.gain", {value, -value});
            if (!error) error = routingEntry(entry("mix"), "audio.modMain.mix", {value * 10});
            if (!error)
                error = routingEntry(entry("mode-params.knee"), "audio.modMain.mode-params.knee", {value});
            value += 1;
        }
        CMemoryWriteBuffer buffer;
        if (!error) error = bank.save(buffer);
        if (!saveUnlessFailed(error, folder + "/" + b.file, buffer)) ++failures;
    }
    return failures;
}

// Sequences of client messages for the interface base, each message behind its uint16 byte count.
int writeInterfaceSeeds(const std::string& folder) {
    int failures = 0;
    struct Sequence {
        CMemoryWriteBuffer out;
        void add(CParamInterfaceMessage& message) {
            CMemoryBlock block;
            message.take(block);
            const uint8_t count[2] = {uint8_t(block.size() & 0xFF), uint8_t((block.size() >> 8) & 0xFF)};
            if (CErrorList* error = out.write(count, 2)) CErrorList::logAndDelete(error);
            if (CErrorList* error = out.write(block.data(), block.size())) CErrorList::logAndDelete(error);
        }
        void ints(const char* event, std::initializer_list<int32_t> values) {
            CParamInterfaceMessage message(event);
            for (int32_t value : values) message.writeInt(value);
            add(message);
        }
        void named(const char* event, const char* name, int32_t id) {
            CParamInterfaceMessage message(event);
            message.writeString(CString(name));
            message.writeInt(id);
            add(message);
        }
    };

    Sequence params;
    params.named("listen-param", "plugin.modMain.gain", 1);
    params.named("listen-param", "plugin.modMain.mix", 2);
    {
        CParamInterfaceMessage create("create-undo-data");
        create.writeInt(1);
        create.writeString(CString("Knob"));
        create.writeInt(1);
        create.writeInt(4);
        params.add(create);
    }
    for (int32_t revision : {1, 2}) {
        const double values[] = {3.0, 4.0};
        CAudioParamChange change = changeOf(0, 0, 2, 1, CAudioParamFormat::kReal, values, nullptr);
        change.format.revision = revision;
        CParamInterfaceMessage message("change-param");
        message.writeInt(1);
        message.writeInt(1);
        if (CErrorList* error = change.save(message.out())) {
            CErrorList::logAndDelete(error);
            ++failures;
        }
        params.add(message);
    }
    params.ints("reset-param", {2, -1, -1, 1, 1});
    {
        CParamInterfaceMessage submit("submit-undo-data");
        submit.writeInt(1);
        submit.writeString(CString(""));
        params.add(submit);
    }
    params.ints("set-undo-history-pos", {0});
    params.ints("request-undo-history", {0});
    params.ints("unlisten-param", {1});
    if (!save(folder + "/interface-params", params.out)) ++failures;

    Sequence registry;
    registry.named("listen-registry", "param-registry", 1);
    registry.named("listen-registry", "param-registry-io", 2);
    registry.ints("set-current-program", {1, 1});
    registry.ints("request-preset", {1, 5, 0, -1, 0});
    registry.ints("request-bank", {1, 6, 1});
    registry.ints("request-preset", {2, 7, 0, 0, 0});
    {
        CParamInterfaceMessage rename("rename-preset");
        rename.writeInt(1);
        rename.writeInt(0);
        rename.writeString(CString("Quiet"));
        registry.add(rename);
        CAudioPreset preset;
        preset.name = "zz99:Sent";
        CParamInterfaceMessage activate("activate-preset");
        activate.writeInt(1);
        activate.writeInt(-1);
        if (CErrorList* error = preset.save(activate.out())) {
            CErrorList::logAndDelete(error);
            ++failures;
        }
        registry.add(activate);
    }
    registry.ints("update-shadow-preset", {1});
    registry.ints("exchange-shadow-preset", {1});
    registry.ints("activate-default-preset", {1});
    registry.ints("activate-factory-preset", {1, 1});
    registry.ints("unlisten-registry", {1});
    if (!save(folder + "/interface-registry", registry.out)) ++failures;

    // Findings kept as seeds, one file each: the editor's copy of a group to group 9 of an instance
    // with fewer; changes and a reset far behind a group's end; a preset for group 0x0bffffff.
    auto changeParam = [&](Sequence& sequence, int32_t group, int32_t first, int32_t count, bool resize) {
        const double row[] = {50.0, 60.0, 70.0};
        CAudioParamChange change = changeOf(group, first, count, 1, CAudioParamFormat::kReal, row, nullptr);
        change.resize = resize;
        change.format.revision = 1;
        CParamInterfaceMessage message("change-param");
        message.writeInt(1);
        message.writeInt(1);
        if (CErrorList* error = change.save(message.out())) {
            CErrorList::logAndDelete(error);
            ++failures;
        }
        sequence.add(message);
    };
    auto createUndoData = [](Sequence& sequence, const char* title) {
        CParamInterfaceMessage create("create-undo-data");
        create.writeInt(1);
        create.writeString(CString(title));
        create.writeInt(0);
        create.writeInt(-1);
        sequence.add(create);
    };

    Sequence groupCopy;
    groupCopy.named("listen-param", "plugin.modMain.mix", 1);
    createUndoData(groupCopy, "Copy to");
    changeParam(groupCopy, 9, 0, 3, true);
    groupCopy.ints("submit-undo-data", {1, 0});
    if (!save(folder + "/interface-group-copy", groupCopy.out)) ++failures;

    Sequence farElements;
    farElements.named("listen-param", "plugin.modMain.mix", 1);
    createUndoData(farElements, "Knob");
    changeParam(farElements, 0, 0x07FFFFFF, 1, false);
    changeParam(farElements, 1, 0x00FFFFFF, 2, true);
    farElements.ints("reset-param", {1, 0, 0x7FFFFFFF, 1, 0});
    if (!save(folder + "/interface-far-elements", farElements.out)) ++failures;

    Sequence presetGroup;
    presetGroup.named("listen-registry", "param-registry", 1);
    {
        CAudioPreset preset;
        preset.name = "zz99:Sent";
        CParamInterfaceMessage activate("activate-preset");
        activate.writeInt(1);
        activate.writeInt(0x0BFFFFFF);
        if (CErrorList* error = preset.save(activate.out())) {
            CErrorList::logAndDelete(error);
            ++failures;
        }
        presetGroup.add(activate);
    }
    if (!save(folder + "/interface-preset-group", presetGroup.out)) ++failures;

    Sequence viz;
    {
        CParamInterfaceMessage listen("listen-viz");
        listen.writeInt(-1);
        listen.writeString(CString("meter-in"));
        listen.writeInt(1);
        viz.add(listen);
    }
    viz.ints("request-viz-data", {0});
    viz.ints("request-export-slot-names", {0});
    viz.ints("request-sample-rate", {0});
    viz.ints("request-io-channel-counts", {0});
    viz.ints("unlisten-viz", {1});
    viz.ints("import-channel-labels", {});
    if (!save(folder + "/interface-viz", viz.out)) ++failures;
    return failures;
}

bool saveBytes(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// The automation target's sessions: the automation that once made the vintage path's output NaN
// (heavy reduction, then vintage and the feedback law on with a 1.25 ms release), and a walk
// through the programs with vintage on and off, a suspend to 96 kHz and blocks of both precisions.
int writeAutomationSeeds(const std::string& folder) {
    int failures = 0;
    automationops::Writer law;
    law.parameter(3, 0.0);
    law.parameter(4, 0.884124935);
    law.parameter(5, 0.103466772);
    law.block(819, 0.896789, 470);
    law.parameter(5, 0.853040814);
    law.parameter(2, 0.802548707);
    law.parameter(9, 0.583518505);
    law.parameter(8, 0.920304596);
    law.parameter(6, 0.0111545604);
    law.parameter(3, 0.663423538);
    law.block(562, 0.655331, 470);
    law.block(52, 0.303751, 470);
    for (int i = 0; i < 8; ++i) law.block(1024, i % 4 ? 0.3 : 0.9, 470);
    if (!saveBytes(folder + "/automation-feedback-law", law.bytes)) ++failures;

    automationops::Writer programs;
    for (int p = 0; p < 13; ++p) {
        programs.program(p);
        programs.parameter(2, p % 2);
        programs.block(1024, 0.5, 1000, p % 3 != 0);
        programs.block(333, p == 6 ? 3.9 : 0.03, 100);
        if (p == 7) programs.suspend(2);
    }
    if (!saveBytes(folder + "/automation-programs", programs.bytes)) ++failures;
    return failures;
}

// Skin images as the image target reads them: layers of each kind of pixel at three scales, a
// glyph placed left of and above its origin, and rows long enough for two-byte run headers.
int writeImageSeeds(const std::string& folder) {
    auto pixels = [](int width, int height, int seed) {
        std::string out;
        for (int i = 0; i < width * height; ++i) {
            const int alpha = (i + seed) % 5 == 0 ? 0 : (i + seed) % 5 == 1 ? 120 : 255;
            out += {char(i * 13 + seed), char(i * 7), char(seed * 31), char(alpha)};
        }
        return out;
    };
    int failures = 0;
    auto write = [&](const char* name, const CImage& image) {
        CMemoryWriteBuffer buffer;
        if (!saveUnlessFailed(image.write(buffer), folder + "/" + name, buffer)) ++failures;
    };

    CImage layered;
    const int kinds[] = {1, 2, 4};
    for (int k = 0; k < 3; ++k) {
        CImageLayer* layer = layered.addLayer();
        for (double scale : {0.8, 1.0, 1.25}) {
            const int width = int(12 * scale);
            const int height = int(9 * scale);
            const std::string source = pixels(width, height, k + int(scale * 4));
            layer->encodePixels(scale, k, reinterpret_cast<const uint8_t*>(source.data()), width, height, 32,
                                0, 0, 1, 1, 0.0, kinds[k], true);
        }
    }
    write("image-layers", layered);

    CImage glyph;
    const std::string glyphSource = pixels(5, 7, 3);
    glyph.addLayer()->encodePixels(1.0, 0, reinterpret_cast<const uint8_t*>(glyphSource.data()), 5, 7, 32, -2,
                                   -6, 1, 0, 6.4, 1, true);
    write("image-glyph", glyph);

    CImage wide;
    std::string wideSource(200 * 3 * 4, char(255));
    for (size_t i = 3; i < 120 * 4; i += 4) wideSource[i] = char(60);
    wide.addLayer()->encodePixels(1.0, 1, reinterpret_cast<const uint8_t*>(wideSource.data()), 200, 3, 32, 0,
                                  0, 0, 0, 0.0, 4, true);
    write("image-wide", wide);
    return failures;
}

// The skin's data sets behind the selector byte of the skin set target: an image set with ranges and
// gaps, a font, a palette with a group and a brush set.
int writeSkinSetSeeds(const std::string& folder) {
    int failures = 0;
    auto write = [&](const char* name, uint8_t selector, const CDataSet& set) {
        if (!writeSelected(folder + "/" + name, selector,
                           [&](CMemoryWriteBuffer& out) { return set.write(out); }))
            ++failures;
    };
    auto addLayer = [](CImage& image, int width) {
        CImageLayer* layer = image.addLayer();
        for (double scale : {0.8, 1.0, 1.25}) {
            const std::string pixels(size_t(width) * 3 * 4, char(200));
            layer->encodePixels(scale, 1, reinterpret_cast<const uint8_t*>(pixels.data()), width, 3, 32, 0,
                                -3, 1, 0, width + 1.0, 2, true);
        }
    };

    CImageSet set;
    set.setRange(CString(""), 1, 8);
    set.setRange(CString("Pushed"), 11, 18);
    for (int number : {1, 4, 11}) addLayer(*set.addImage(number), 3 + number % 4);
    write("skinset-imageset", 0, set);

    CFont font;
    font.lineHeight = 14;
    font.lineGap = 3;
    font.descent = 3;
    for (int code : {32, int('A'), 8710}) addLayer(*font.addImage(code), 4);
    write("skinset-font", 1, font);

    CPalette palette;
    CColor color;
    color.assignSolid(10, 20, 30);
    palette.setColor(CString("Default"), color);
    for (int k = 0; k < 4; ++k) {
        CString name("Alarm|");
        name.append(CString::fromInt(k));
        color.assignSolid(uint8_t(60 * k), 0, 0);
        color.opacity = 0.5;
        palette.setColor(name, color);
    }
    palette.setGroup(CString("Alarm"), 4);
    write("skinset-palette", 2, palette);

    CBrushSet brushes;
    CBrush* brush = brushes.addBrush();
    brush->setSize(1.48);
    brush->setSubpixelBits(1);
    for (double scale : {0.8, 1.0}) {
        CBrushVariant& v = brush->variant(scale);
        v.extent = 3;
        v.radius = 1.48 * scale / 2 + 0.5;
        v.data.setSize(3 * 3 * 4);
        for (int i = 0; i < v.data.size(); ++i) v.data.data()[i] = uint8_t(i * 29);
    }
    write("skinset-brushes", 3, brushes);
    return failures;
}

// Stored spectra: three levels (five packed bytes), an even count, and a set of another version.
int writeSpectrumSeeds(const std::string& folder) {
    int failures = 0;
    auto write = [&](const char* name, int32_t version, int32_t count,
                     std::initializer_list<uint8_t> packed) {
        CSpectrumData set;
        set.sampleRate = 48000.0;
        set.fftSize = 2048;
        set.mode = 1;
        set.averagingTime = 0.5;
        set.groupName = CString("Main");
        set.channelNames = CString("L R");
        set.levelCount = count;
        set.packedLevels.setSize(int(packed.size()));
        int i = 0;
        for (uint8_t byte : packed) set.packedLevels.data()[i++] = byte;
        CMemoryWriteBuffer buffer;
        CErrorList* error = set.write(buffer);
        if (!error && version != CSpectrumData::kVersion) {
            // The version is the stream's first four bytes.
            CMemoryBlock bytes;
            buffer.getData(bytes, true);
            bytes.data()[0] = uint8_t(version);
            error = buffer.write(bytes.data(), bytes.size());
        }
        if (!saveUnlessFailed(error, folder + "/" + name, buffer)) ++failures;
    };
    write("spectrum-three", 1, 3, {0x23, 0xF1, 0xFF, 0x00, 0x08});
    write("spectrum-four", 1, 4, {0x00, 0x08, 0x80, 0xFF, 0xFF, 0xFF});
    write("spectrum-version-2", 2, 3, {0x23, 0xF1, 0xFF, 0x00, 0x08});
    return failures;
}

// The text target's inputs: flags, box width, spacing and modifier, longest length, paragraphs
// with markup split at zero bytes, and after 0xFE pairs of key and gesture bytes.
int writeTextSeeds(const std::string& folder) {
    auto text = [](uint8_t flags, int width, uint8_t spacing, uint8_t maxLength, const std::string& body) {
        const int raw = (width + 8) * 16;
        std::string out{char(flags), char(raw & 0xFF), char(raw >> 8), char(spacing), char(maxLength)};
        return out + body;
    };
    const std::string markup =
        std::string("a [B]bold[/B] [I]it[/I] [C1]one[C2]two[/C2][/C1] x[SUP]2[/SUP]") + '\0' +
        "[N/A]Unavailable" + '\0' + "[IMG=is.button#HR:Action]" + '\0' +
        "line[BR]break\nfeed [IMG=is.button#DynListArrow:Accent] [IMG=is.button#Tall]" + '\0' +
        "[X] [IMG=nothing#x] [B";
    // Keys: words, deletions, Enter, a selection, copy, paste, undo and redo; a press and a drag.
    const std::string keys = std::string("\xFE") + "\x0c\x81" + "\x0b\x83" + "\x04\x81" + "x\x80" + " \x80" +
                             "\x06\x80" + "\x0c\x82" + "\x0c\x82" + "\x16\x80" + "\x17\x80" + "\x18\x80" +
                             "\x19\x80" + std::string("\x0a\x00", 2) + "\x1e\x25" + "\x14\x40";
    const struct {
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"text-wrapped-left", text(0x03, 120, 0x23, 0, markup)},
        {"text-justified-centred", text(0x0F, 200, 0x10, 0, markup)},
        {"text-password-active", text(0x31, 300, 0x00, 0, markup)},
        {"text-edited", text(0x83, 150, 0x02, 40, markup + keys)},
    };
    int failures = 0;
    for (const auto& seed : seeds) {
        FILE* file = std::fopen((folder + "/" + seed.name).c_str(), "wb");
        const bool written =
            file && std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file) == seed.bytes.size();
        if (!file || std::fclose(file) != 0 || !written) ++failures;
    }
    return failures;
}

// Point files for the point file target: rows of numbers as the band editor saves them, with quoted
// cells, blank lines and a last line without its end.
int writePointFileSeeds(const std::string& folder) {
    const struct {
        const char* name;
        const char* text;
    } seeds[] = {
        {"points-plain", "20,0.5\n100,-3\n1000,0\n10000,2.5\n20000,-12\n"},
        {"points-quoted", "\"x\",\"y\"\r\n\"31.5\",\"1e-3\"\r\n\r\n\"250\",\"a \"\"b\"\", c\"\r\n8000,-0.25"},
        {"points-ragged", "40\n80,1,2,3,4,5\n;160;2\n\t320 , -6 \n"},
    };
    int failures = 0;
    for (const auto& seed : seeds) {
        CMemoryWriteBuffer buffer;
        CErrorList* error = buffer.write(seed.text, int(std::strlen(seed.text)));
        if (!saveUnlessFailed(error, folder + "/" + seed.name, buffer)) ++failures;
    }
    return failures;
}

// Per-user items for the store item target: the first byte picks the item (its low bits: 0 a shared
// attribute, 1 the last-check date, 2 the file dialog's folder, 3 a window position, 4 the CC
// assignments, 5 the default preset) and, with 0x80, that the rest is the item's data rather than
// its file (one compressed block of the item's type).
int writeStoreItemSeeds(const std::string& folder) {
    const auto text = [](const char* value) {
        return [value](COutputStream& out) { return out.writeString(CString(value)); };
    };
    const auto ccmap = [](COutputStream& out) {
        CErrorList* error = out.writeInt(3);
        const struct {
            int32_t controller;
            const char* path;
        } entries[] = {{1, "plugin.modMain.threshold"}, {7, "plugin.modMain.output"}, {200, "none"}};
        for (const auto& entry : entries) {
            if (!error) error = out.writeInt(entry.controller);
            if (!error) error = out.writeString(CString(entry.path));
        }
        return error;
    };
    const auto preset = [](COutputStream& out) {
        CAudioPreset value;
        value.name = "zz99:Default";
        value.entries.findOrInsert(CString("modOrlanCompressor.threshold"))->value().assign("\0\0\0\0", 4);
        return value.save(out);
    };
    int failures = 0;
    auto write = [&](const char* name, uint8_t item, uint32_t type,
                     const std::function<CErrorList*(COutputStream&)>& fill) {
        CMemoryWriteBuffer data;
        CErrorList* error = fill(data);
        CMemoryBlock content;
        data.getData(content, true);
        if (!writeSelected(folder + "/" + name + "-data", uint8_t(item | 0x80), [&](CMemoryWriteBuffer& out) {
                return error ? error : out.write(content.data(), content.size());
            }))
            ++failures;
        if (!writeSelected(folder + "/" + name + "-file", item,
                           [&](CMemoryWriteBuffer& out) { return out.writeCompressedData(content, type); }))
            ++failures;
    };
    write("item-oversampling", 0, CApplicationData::kTypeString, text("2"));
    write("item-last-check", 1, CApplicationData::kTypeString, text("2026-03-09"));
    write("item-folder", 2, CApplicationData::kTypeData, text("/home/user/Presets"));
    write("item-window-position", 3, CApplicationData::kTypeString, text("120 -45"));
    write("item-ccmap", 4, CApplicationData::kTypeData, ccmap);
    write("item-default-preset", 5, CApplicationData::kTypePreset, preset);
    return failures;
}

// Preset (.cpf) and bank (.cbf) files for the preset file target: the first byte picks the kind (0 a
// preset, 1 a bank), the rest is the file, one compressed block of the stream.
int writePresetFileSeeds(const std::string& folder) {
    CAudioPresetBank bank;
    bank.name = "User";
    const char* const names[] = {"zz99:Soft", "zz99:Glue", "Hard knee"};
    for (const char* name : names) {
        CAudioPreset* preset = bank.addPreset();
        preset->name = name;
        preset->entries.findOrInsert(CString("modOrlanCompressor.ratio"))
            ->value()
            .assign("\x01\x02\x03\x04", 4);
        preset->entries.findOrInsert(CString("empty"));
    }
    int failures = 0;
    auto write = [&](const char* name, uint8_t kind, uint32_t blockId, auto&& save) {
        CMemoryWriteBuffer stream;
        CErrorList* error = save(stream);
        CMemoryBlock content;
        stream.getData(content, true);
        if (!writeSelected(folder + "/" + name, kind, [&](CMemoryWriteBuffer& out) {
                return error ? error : out.writeCompressedData(content, blockId);
            }))
            ++failures;
    };
    write("preset-file", 0, CAudioPreset::kBlockId,
          [&](CMemoryWriteBuffer& out) { return bank.preset(0)->save(out); });
    write("bank-file", 1, CAudioPresetBank::kBlockId,
          [&](CMemoryWriteBuffer& out) { return bank.save(out); });
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    int failures = 0;
    const int sizes[] = {0, 1, 33, 300, 5000};
    for (int size : sizes) {
        CMemoryBlock data;
        data.setSize(size);
        for (int i = 0; i < size; ++i) data.data()[i] = uint8_t("attack release "[i % 15] + (i / 97));
        CMemoryWriteBuffer buffer;
        if (CErrorList* error = buffer.writeCompressedData(data, fourCC("abnk"))) {
            CErrorList::logAndDelete(error);
            ++failures;
            continue;
        }
        if (!save(folder + "/block-" + std::to_string(size), buffer)) ++failures;
    }

    CMemoryWriteBuffer strings;
    CString wide;
    wide.makeWide();
    for (unsigned unit : {0x41u, 0xE9u, 0x20ACu, 0xD83Du, 0xDE00u, 0xDC00u}) wide.appendUnit(unit);
    const CString plain("Orlan");
    for (const CString* text : {&CString::empty(), static_cast<const CString*>(&wide), &plain}) {
        if (CErrorList* error = strings.writeString(*text)) {
            CErrorList::logAndDelete(error);
            ++failures;
        }
    }
    if (!save(folder + "/strings", strings)) ++failures;

    failures += writeParamSeeds(folder);
    failures += writePresetSeeds(folder);
    failures += writeVizSeeds(folder);
    failures += writeRegistrySeeds(folder);
    failures += writeInterfaceSeeds(folder);
    failures += writeAutomationSeeds(folder);
    failures += writeImageSeeds(folder);
    failures += writeSkinSetSeeds(folder);
    failures += writeSpectrumSeeds(folder);
    failures += writeTextSeeds(folder);
    failures += writePointFileSeeds(folder);
    failures += writeStoreItemSeeds(folder);
    failures += writePresetFileSeeds(folder);

    // Compiled object descriptions, copied as they are.
#ifdef TML_DESCRIPTION_SEED
    if (!copyFile(TML_DESCRIPTION_SEED, folder + "/description")) ++failures;
#endif
#ifdef TML_OBJECTS_SEED
    if (!copyFile(TML_OBJECTS_SEED, folder + "/objects")) ++failures;
#endif
#ifdef TML_PARAMETERS_SEED
    if (!copyFile(TML_PARAMETERS_SEED, folder + "/parameters")) ++failures;
#endif
#ifdef TML_FILTERS_SEED
    if (!copyFile(TML_FILTERS_SEED, folder + "/filters")) ++failures;
#endif
    return failures ? 1 : 0;
}
