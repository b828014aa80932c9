// libFuzzer target: arbitrary bytes as a preset (.cpf) or bank (.cbf) file, loaded the way the
// preset manager loads one (from the file, one compressed block holding the stream), the registry
// id taken from every preset name. Whatever loads is written back as the manager writes its files,
// replacing the file as a whole, and loads again to the same stream. The first byte picks the kind.
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/Log.h"
#include "FuzzSupport.h"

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
        return "/tmp/preset-file-fuzz-" + std::to_string(::getpid());
    }();
    return path;
}

template <typename T> CMemoryBlock streamOf(const T& record) {
    CMemoryWriteBuffer out;
    require(record.save(out) == nullptr);
    CMemoryBlock block;
    out.getData(block, true);
    return block;
}

template <typename T> void writeBack(const T& record, const CString& path) {
    const CMemoryBlock stream = streamOf(record);
    CMemoryWriteBuffer out;
    require(out.writeCompressedData(stream, T::kBlockId) == nullptr);
    CMemoryBlock bytes;
    out.getData(bytes, true);
    require(CFileWriter::replaceFile(path, bytes.data(), bytes.size()) == nullptr);
    T again;
    require(again.loadResource(path) == nullptr);
    require(streamOf(again) == stream);
}

void splitName(const CAudioPreset& preset) {
    CString registryId, ownName;
    CAudioParamRegistry::splitPresetName(preset.name, registryId, ownName);
    require(registryId.length() + ownName.length() <= preset.name.length());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string& file = scratchFile();
    FILE* out = std::fopen(file.c_str(), "wb");
    require(out != nullptr);
    const bool written = std::fwrite(data + 1, 1, size - 1, out) == size - 1;
    require(std::fclose(out) == 0 && written);
    const CString path(file.c_str());
    if (data[0] & 1) {
        CAudioPresetBank bank;
        if (CErrorList* error = bank.loadResource(path)) {
            delete error;
            return 0;
        }
        for (const CAudioPreset* preset : bank.presets) splitName(*preset);
        writeBack(bank, path);
    } else {
        CAudioPreset preset;
        if (CErrorList* error = preset.loadResource(path)) {
            delete error;
            return 0;
        }
        splitName(preset);
        writeBack(preset, path);
    }
    return 0;
}
