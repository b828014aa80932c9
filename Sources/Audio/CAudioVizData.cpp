#include "Audio/CAudioVizData.h"

#include "Audio/CAudioVizDataInfo.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizDataRGB.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Core/CMemoryWriteBuffer.h"

namespace tml {

CErrorList* CAudioVizData::saveCommon(COutputStream& out) const {
    TML_CHECK(out.writeInt(channel));
    TML_CHECK(out.writeInt(group));
    TML_CHECK(out.writeInt(band));
    TML_CHECK(out.writeDouble(time));
    TML_CHECK(out.writeInt(exportSlot));
    return nullptr;
}

CErrorList* CAudioVizData::loadCommon(CInputStream& in) {
    TML_CHECK(in.readInt(channel));
    TML_CHECK(in.readInt(group));
    TML_CHECK(in.readInt(band));
    TML_CHECK(in.readDouble(time));
    TML_CHECK(in.readInt(exportSlot));
    return nullptr;
}

CErrorList* CAudioVizData::save(COutputStream& out) const {
    TML_CHECK(saveCommon(out));
    return nullptr;
}

CErrorList* CAudioVizData::load(CInputStream& in) {
    TML_CHECK(loadCommon(in));
    return nullptr;
}

void CAudioVizData::copyCommonTo(CAudioVizData& copy) const {
    copy.channel = channel;
    copy.group = group;
    copy.band = band;
}

CErrorList* CAudioVizData::readObject(CInputStream& in, CAudioVizData*& item) {
    int32_t typeCode = 0;
    int32_t size = 0;
    TML_CHECK(in.readInt(typeCode));
    TML_CHECK(in.readInt(size));
    CAudioVizData* made = nullptr;
    switch (typeCode) {
    case kMeter:
        made = new CAudioVizDataMeter();
        break;
    case kInfo:
        made = new CAudioVizDataInfo();
        break;
    case kSpectrum:
        made = new CAudioVizDataSpectrum();
        break;
    case kRGB:
        made = new CAudioVizDataRGB();
        break;
    default:
        // An unknown kind is skipped by its size, so that a reader can go on with the next item.
        if (size < 0)
            return TML_ERROR(CString::empty(),
                             "@tmlstr_CAudioVizData_readObject_Size Invalid size %1 of a visualisation item "
                             "of type %2.",
                             CString::fromInt(size), CString::fromInt(typeCode));
        TML_CHECK(in.consume(size));
        delete item;
        item = nullptr;
        return nullptr;
    }
    if (CErrorList* error = made->load(in)) {
        delete made;
        return TML_PASS(error, CString::empty());
    }
    delete item;
    item = made;
    return nullptr;
}

CErrorList* CAudioVizData::writeFramed(COutputStream& out, const CAudioVizData& item,
                                       CMemoryWriteBuffer& staging) {
    staging.reset();
    TML_CHECK(item.save(staging));
    TML_CHECK(out.writeInt(item.type));
    TML_CHECK(out.writeInt(staging.size()));
    TML_CHECK(staging.writeTo(out));
    return nullptr;
}

CAudioVizData* CAudioVizData::clone() const {
    switch (type) {
    case kMeter: {
        const auto& self = static_cast<const CAudioVizDataMeter&>(*this);
        auto* copy = new CAudioVizDataMeter();
        copyCommonTo(*copy);
        copy->value = self.value;
        copy->peak = self.peak;
        return copy;
    }
    case kInfo: {
        const auto& self = static_cast<const CAudioVizDataInfo&>(*this);
        auto* copy = new CAudioVizDataInfo();
        copyCommonTo(*copy);
        copy->text = self.text;
        copy->value = self.value;
        return copy;
    }
    case kSpectrum: {
        const auto& self = static_cast<const CAudioVizDataSpectrum&>(*this);
        auto* copy = new CAudioVizDataSpectrum();
        copyCommonTo(*copy);
        copy->setValues(self.values(), self.count());
        copy->sampleRate = self.sampleRate;
        copy->fftSize = self.fftSize;
        copy->mode = self.mode;
        copy->averagingTime = self.averagingTime;
        return copy;
    }
    case kRGB: {
        const auto& self = static_cast<const CAudioVizDataRGB&>(*this);
        auto* copy = new CAudioVizDataRGB();
        copyCommonTo(*copy);
        copy->red = self.red;
        copy->green = self.green;
        copy->blue = self.blue;
        return copy;
    }
    default: {
        auto* copy = new CAudioVizData();
        copyCommonTo(*copy);
        return copy;
    }
    }
}

} // namespace tml
