// libFuzzer target: arbitrary bytes handed to a plug-in core as the host's state chunk, with the
// host header. The core is built once from the shipped description ("SharedData.xml", embedded)
// and post-initialised. The first byte picks the kind (odd: a preset chunk, even: a bank chunk; the
// seeds "preset-chunk" and "preset-bank-chunk" of fuzz_seeds are one of each), the rest is the
// chunk. setChunk either succeeds or fails with an error; a failure changes nothing (the session
// bank with the current preset, as a bank chunk reads it). Afterwards both chunks can still be
// written.
#include "Audio/CAudioClassTags.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioWrapper.h"
#include "Core/CApplication.h"
#include "Core/CClassRegistry.h"
#include "Core/CClassTagTable.h"
#include "Core/CCoreClassTags.h"
#include "Core/CLogListener.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Core/CSystem.h"
#include "Core/Log.h"
#include "FuzzSupport.h"
#include "Other/CParamInterfaceClassTags.h"
#include "Platform/RealFFT.h"
#include "UI/CUIClassTags.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tml;

namespace {

// A core whose host sees nothing.
class QuietWrapper : public CAudioWrapper {
public:
    void automateParam(int32_t, double) override {}
    void updateHostDisplay() override {}
    void beginParamEdit(int32_t) override {}
    void endParamEdit(int32_t) override {}
    using CAudioWrapper::beginParamEdit;
    using CAudioWrapper::endParamEdit;
};

QuietWrapper& core() {
    static QuietWrapper* made = [] {
        fuzzsupport::startQuietFramework("orlan-wrapper-fuzz",
                                         {CCoreClassTags::rows(), CAudioClassTags::rows(),
                                          CParamInterfaceClassTags::rows(), CUIClassTags::rows()},
                                         CApplication::kSharedDescription);
        require(realFFT::planAll());

        CApplication::setInstance(new CApplication());

        auto* wrapper = new QuietWrapper();
        require(wrapper->init() == nullptr);
        wrapper->postInit();
        return wrapper;
    }();
    return *made;
}

std::string chunkOf(QuietWrapper& wrapper, bool isPreset) {
    CMemoryBlock block;
    require(wrapper.getChunk(block, isPreset, true) == nullptr);
    require(block.size() > CAudioWrapper::kChunkHeaderSize);
    return std::string(reinterpret_cast<const char*>(block.data()), size_t(block.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    QuietWrapper& wrapper = core();
    const bool isPreset = (data[0] & 1) != 0;
    const std::string before = chunkOf(wrapper, false);
    if (CErrorList* error = wrapper.setChunk(data + 1, int32_t(size - 1), isPreset, true)) {
        require(error->count() > 0);
        delete error;
        require(chunkOf(wrapper, false) == before);
    }
    (void)chunkOf(wrapper, true);
    // The audio side takes what was queued.
    wrapper.paramCollector()->processChanges(0.0);
    return 0;
}
