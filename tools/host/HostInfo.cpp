/*
 * Turns what an effect declares into pairs of name and text, and checks such a list against
 * expected values. describeEffect() reads the record directly, asks for the rest through the
 * HostEffect, and resumes and suspends the effect on the way, so it is meant for one that is not
 * running. compareInfo() works on the finished list alone and needs no effect.
 */
#include "HostInfo.h"

#include "Core/Utf.h"

#include <cstdio>
#include <sstream>

using namespace tml;

namespace orlanhost {

std::string fourCharText(int32_t code) {
    std::string text;
    // Goes from the highest byte down, so 0x56737450 reads "VstP". One byte outside the printable
    // ASCII range turns the whole code into a decimal number: 5 gives "5", as its first byte is 0.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((uint32_t(code) >> shift) & 0xFF);
        if (c < 0x20 || c > 0x7E) return std::to_string(code);
        text += c;
    }
    return text;
}

namespace {

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

} // namespace

bool isUTF8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t i = 0; i < text.size();) {
        // The remaining length goes along so that a sequence cut off by the end of the text can be
        // told from a whole one. Empty text passes.
        const int used = checkUTF8Sequence(bytes + i, text.size() - i);
        if (used <= 0) return false;
        i += size_t(used);
    }
    return true;
}

InfoList describeEffect(HostEffect& host) {
    AEffect* effect = host.effect();
    InfoList info;
    info.emplace_back("magic", fourCharText(effect->magic));
    info.emplace_back("flags", hex(uint32_t(effect->flags)));
    info.emplace_back("numParams", std::to_string(effect->numParams));
    info.emplace_back("numPrograms", std::to_string(effect->numPrograms));
    info.emplace_back("numInputs", std::to_string(effect->numInputs));
    info.emplace_back("numOutputs", std::to_string(effect->numOutputs));
    info.emplace_back("uniqueID", fourCharText(effect->uniqueID));
    info.emplace_back("version", std::to_string(effect->version));
    info.emplace_back("vstVersion", std::to_string(host.dispatch(effGetVstVersion)));
    auto name = [&](int32_t opcode, size_t size) {
        // The zero fill makes an effect that writes nothing give an empty text.
        std::vector<char> buffer(size + 256, '\0');
        host.dispatch(opcode, 0, 0, buffer.data());
        return std::string(buffer.data());
    };
    info.emplace_back("effectName", name(effGetEffectName, kVstMaxEffectNameLen));
    info.emplace_back("vendor", name(effGetVendorString, kVstMaxVendorStrLen));
    info.emplace_back("product", name(effGetProductString, kVstMaxProductStrLen));
    info.emplace_back("vendorVersion", hex(uint32_t(host.dispatch(effGetVendorVersion))));
    info.emplace_back("category", std::to_string(host.dispatch(effGetPlugCategory)));
    info.emplace_back("tailSize", std::to_string(host.dispatch(effGetTailSize)));
    // Has to be read before resume() below, which may change the field.
    info.emplace_back("initialDelayBeforeResume", std::to_string(effect->initialDelay));
    host.resume();
    info.emplace_back("initialDelay", std::to_string(host.initialDelay()));
    host.suspend();
    for (int i = 0; i < host.paramCount(); ++i) {
        std::string text = host.paramName(i) + " = " + host.paramDisplay(i);
        const std::string label = host.paramLabel(i);
        if (!label.empty()) text += " " + label;
        char value[32];
        std::snprintf(value, sizeof value, " (%.6f)", double(host.getParam(i)));
        info.emplace_back("param " + std::to_string(i), text + value);
    }
    for (int i = 0; i < host.programCount(); ++i)
        info.emplace_back("program " + std::to_string(i), host.programName(i));
    return info;
}

std::vector<std::string> compareInfo(const InfoList& info, const std::string& expected) {
    std::vector<std::string> differences;
    std::stringstream entries(expected);
    std::string entry;
    while (std::getline(entries, entry, ',')) {
        if (entry.empty()) continue;
        // Only the first equals sign divides, so "vendor=a=b" expects "a=b", while a comma ends
        // the entry even inside a value. Without an equals sign the expected value is empty.
        const size_t equals = entry.find('=');
        const std::string key = entry.substr(0, equals);
        const std::string want = equals == std::string::npos ? "" : entry.substr(equals + 1);
        const std::string* have = nullptr;
        // The search runs to the end of the list, so the last of several equal names counts. With
        // numOutputs at 2, the entry "numOutputs=1" gives "numOutputs: 2, expected 1".
        for (const auto& [name, value] : info)
            if (name == key) have = &value;
        if (!have)
            differences.push_back(key + ": not declared");
        else if (*have != want)
            differences.push_back(key + ": " + *have + ", expected " + want);
    }
    return differences;
}

} // namespace orlanhost
