/*
 * Makes, frames, reads and copies visualisation items of several kinds, and decides how each one
 * ends its life. Writing stages a body through the virtual save to learn its size, then sends type
 * code, size and body; reading picks a class from the type code, and that class's load takes the
 * body. A record bound to a recycler returns there on release, while one fresh from create or
 * clone has no such link and is deleted.
 */
#include "Audio/CAudioVizData.h"

#include "Audio/CAudioVizDataInfo.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizDataRGB.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Audio/CAudioVizRecycler.h"
#include "Core/CMemoryWriteBuffer.h"

namespace tml {

CAudioVizData::~CAudioVizData() {
    if (m_recycler) m_recycler->forget();
}

CAudioVizData* CAudioVizData::create(int32_t typeCode) {
    switch (typeCode) {
    case kMeter:
        return new CAudioVizDataMeter();
    case kInfo:
        return new CAudioVizDataInfo();
    case kSpectrum:
        return new CAudioVizDataSpectrum();
    case kRGB:
        return new CAudioVizDataRGB();
    default:
        return new CAudioVizData();
    }
}

// The caller gives up its pointer here: after delete it dangles, and after giveBack the record
// belongs to the recycler.
void CAudioVizData::release() {
    if (m_recycler)
        m_recycler->giveBack(this);
    else
        delete this;
}

void CAudioVizData::clearFields() {
    channel = group = band = 0;
    time = 0.0;
    exportSlot = -1;
}

// The 24 bytes are 4 + 4 + 4 + 8 + 4; loadCommon reads in the same order, so the two must change
// together.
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
    // The plain code 2 is not in this list, so a framed plain item of size 24 has its 24 bytes
    // consumed and leaves item null.
    if (typeCode != kMeter && typeCode != kInfo && typeCode != kSpectrum && typeCode != kRGB) {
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
    // Loading goes into a separate record, so a body that breaks off halfway costs only that
    // record and the caller's item survives.
    CAudioVizData* made = create(typeCode);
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
    // The size goes out ahead of the body, so the body is built first; a failing save returns
    // before out has received anything. A meter gives type 0, size 40 and 40 body bytes, 48 in
    // all.
    TML_CHECK(item.save(staging));
    TML_CHECK(out.writeInt(item.type));
    TML_CHECK(out.writeInt(staging.size()));
    TML_CHECK(staging.writeTo(out));
    return nullptr;
}

// The casts below rely on create returning the class that matches type. Time and export slot keep
// a new record's values, 0.0 and -1.
CAudioVizData* CAudioVizData::clone() const {
    CAudioVizData* copy = create(type);
    copyCommonTo(*copy);
    switch (type) {
    case kMeter: {
        const auto& self = static_cast<const CAudioVizDataMeter&>(*this);
        auto* meter = static_cast<CAudioVizDataMeter*>(copy);
        meter->value = self.value;
        meter->peak = self.peak;
        break;
    }
    case kInfo: {
        const auto& self = static_cast<const CAudioVizDataInfo&>(*this);
        auto* info = static_cast<CAudioVizDataInfo*>(copy);
        info->text = self.text;
        info->value = self.value;
        break;
    }
    case kSpectrum: {
        const auto& self = static_cast<const CAudioVizDataSpectrum&>(*this);
        auto* spectrum = static_cast<CAudioVizDataSpectrum*>(copy);
        spectrum->setValues(self.values(), self.count());
        spectrum->sampleRate = self.sampleRate;
        spectrum->fftSize = self.fftSize;
        spectrum->mode = self.mode;
        spectrum->averagingTime = self.averagingTime;
        break;
    }
    case kRGB: {
        const auto& self = static_cast<const CAudioVizDataRGB&>(*this);
        auto* rgb = static_cast<CAudioVizDataRGB*>(copy);
        rgb->red = self.red;
        rgb->green = self.green;
        rgb->blue = self.blue;
        break;
    }
    default:
        break;
    }
    return copy;
}

} // namespace tml
