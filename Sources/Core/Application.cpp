#include "Core/Application.h"

#include "Core/CApplication.h"
#include "Core/CApplicationData.h"
#include "Core/CLocalData.h"
#include "Core/CMemoryBlock.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"
#include "Platform/CFloatingPointGuard.h"

#include <atomic>
#include <cstdint>

namespace tml {

double uiScale = kDefaultUiScale;

namespace {

bool hasSse2() {
    return __builtin_cpu_supports("sse2");
}

std::atomic<ProcessorCheck> g_processorCheck{nullptr};

} // namespace

void setProcessorCheck(ProcessorCheck check) {
    g_processorCheck.store(check);
}

CString windowClassBaseName() {
    return CString("Tarmilo Orlan Compressor vst ");
}

double uiScaleFromText(const CString& text) {
    bool ok = false;
    const double value = text.isWide() ? parseDecimal(text.chars16(), &ok) : parseDecimal(text.chars8(), &ok);
    if (!ok || !(value >= kMinUiScale && value <= kMaxUiScale)) return kDefaultUiScale;
    return value;
}

void readUiScale(double& scale) {
    readUiScale(CLocalData::instance(), scale);
}

void readUiScale(CApplicationData& store, double& scale) {
    CMemoryBlock data;
    store.readData(CString("ui-scale"), data, CApplicationData::kTypeString, false);
    CString text("1.0");
    if (data.size() > 0) {
        text = CString();
        CMemoryReader reader(data.data(), data.size());
        // Whatever was read before a failure is used.
        if (CErrorList* error = reader.readString(text)) CErrorList::logAndDelete(error);
    }
    scale = uiScaleFromText(text);
}

[[nodiscard]] CErrorList* AppInit() {
    // 1. The processor. Nothing else runs without SSE2, and the floating-point mode is not touched.
    const ProcessorCheck check = g_processorCheck.load();
    if (!(check ? check() : hasSse2()))
        return TML_ERROR(CString::empty(),
                         "@tmlstr_AppInit_NoSSE2 SSE2 instruction set is required, but is not "
                         "available on this computer.");

    // 2. The framework's floating-point mode, until the start-up returns.
    CFloatingPointGuard floatingPoint;

    // 3. The module's own path; names that are neither embedded resources nor absolute paths are
    // looked for next to the module.
    CSystem::initModulePath();
    CResourceReader::setFallbackFolder(CSystem::moduleFolder());

    // 4. The start-up of the vector library: none here. FFTW selects its code paths when plans are
    // made, and every transform the kernels use is planned once, with the process-wide objects, before
    // this start-up (Platform/RealFFT.h); plug-in instances never plan.

    // 5. The user-interface scale.
    readUiScale(uiScale);

    // 6 to 8. The window classes.
    for (const WindowClassRegistration* registration = kProductWindowClasses; *registration; ++registration)
        TML_CHECK((*registration)(windowClassBaseName()));

    // 9. The application object. A failed set-up leaves no application object; its error goes back
    // as it came.
    CApplication* application = new CApplication();
    CApplication::setInstance(application);
    if (CErrorList* error = application->init()) {
        CApplication::setInstance(nullptr);
        delete application;
        return error;
    }
    // 10. The caller's floating-point mode is restored on every return.
    return nullptr;
}

} // namespace tml
