// Builds a preset bank file or a preset list from a readable preset source, the way the plug-in
// itself makes them: it loads the compiled shared description, creates a plug-in instance from its
// "plugin" template, sets each preset's parameters from the source, lets the source's registry
// capture them (CAudioParamRegistry::capturePreset) and writes the bank ("abnk" block) or the list
// ("alst" block) with the run-time's own writers. Exits with 1 and "file:line: message" on an error
// in the source, with 2 on a usage, description or file error.
//
//   orlan-presets DESCRIPTION SOURCE OUTPUT
//
// The source is UTF-8 text, one statement a line; blank lines and lines whose first non-blank
// character is '#' are skipped, and leading blanks do not matter:
//
//   form bank | list        what OUTPUT holds: one bank, or a preset list of every bank (first)
//   registry PATH           the registry that captures the presets, e.g. plugin.param-registry
//                           (before the first preset)
//   bank [NAME]             starts a bank; the name (possibly empty) runs to the end of the line
//   preset NAME             starts a preset of the current bank; NAME is its full name, the
//                           registry's id, ':' and its own name ("zz99:Default")
//   ENTRY = VALUES          an entry of the current preset: the parameter's name relative to the
//                           registry's hierarchy, and its values written as a definition's
//                           "def-values" (display units through the parameter's converter; ','
//                           between elements, ';' between groups)
//   ENTRY * N = VALUES      the same values for each of N groups
//
// A preset holds exactly the entries that the source lists, in the stored form the registry writes;
// an entry that the registry does not capture (no definition, or not stored with presets), a value
// outside its parameter's range and a preset named for another registry are errors.
//
// The builder runs in a fresh temporary folder that is also its per-user settings folder, so that
// neither stored user data nor files of the calling folder take part.
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLockScope.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorList.h"
#include "Core/CFileWriter.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tml;

namespace {

// ---- The source -----------------------------------------------------------------------------------

struct Entry {
    std::string name;
    int groups = 1;
    std::string values;
    int line = 0;
};

struct Preset {
    std::string name;
    std::vector<Entry> entries;
    int line = 0;
};

struct Bank {
    std::string name;
    std::vector<Preset> presets;
};

struct Source {
    std::string file;
    std::string form;
    std::string registry;
    int registryLine = 0;
    std::vector<Bank> banks;
};

// An error of the source or of building one of its lines.
struct Failure {
    int line = 0; // 0: not tied to a line
    std::string message;
};

std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool parseSource(const std::string& file, Source& source, Failure& failure) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        failure = {0, "cannot read " + file};
        return false;
    }
    source.file = file;
    std::string text;
    int line = 0;
    auto fail = [&](const std::string& message) {
        failure = {line, message};
        return false;
    };
    while (std::getline(in, text)) {
        ++line;
        const std::string statement = trim(text);
        if (statement.empty() || statement[0] == '#') continue;
        const size_t blank = statement.find_first_of(" \t");
        const std::string word = statement.substr(0, blank);
        const std::string rest = blank == std::string::npos ? "" : trim(statement.substr(blank));
        if (statement.find('=') == std::string::npos) {
            if (word == "form") {
                if (rest != "bank" && rest != "list") return fail("form is 'bank' or 'list'");
                source.form = rest;
            } else if (word == "registry") {
                if (rest.empty()) return fail("registry needs a path");
                source.registry = rest;
                source.registryLine = line;
            } else if (word == "bank") {
                source.banks.push_back(Bank{rest, {}});
            } else if (word == "preset") {
                if (source.banks.empty()) return fail("a preset before the first bank");
                if (source.registry.empty()) return fail("a preset before the registry");
                if (rest.empty()) return fail("preset needs a name");
                source.banks.back().presets.push_back(Preset{rest, {}, line});
            } else {
                return fail("unknown statement '" + word + "'");
            }
            continue;
        }
        // An entry: NAME [* N] = VALUES
        if (source.banks.empty() || source.banks.back().presets.empty())
            return fail("an entry outside a preset");
        const size_t equals = statement.find('=');
        std::string name = trim(statement.substr(0, equals));
        Entry entry;
        entry.values = trim(statement.substr(equals + 1));
        entry.line = line;
        const size_t star = name.find('*');
        if (star != std::string::npos) {
            const std::string count = trim(name.substr(star + 1));
            char* end = nullptr;
            const long n = std::strtol(count.c_str(), &end, 10);
            if (count.empty() || *end != '\0' || n < 1 || n > 64) return fail("the group count is 1 to 64");
            entry.groups = int(n);
            name = trim(name.substr(0, star));
        }
        if (name.empty() || name.find_first_of(" \t") != std::string::npos)
            return fail("an entry needs one name");
        if (entry.values.empty()) return fail("entry '" + name + "' has no values");
        Preset& preset = source.banks.back().presets.back();
        for (const Entry& other : preset.entries)
            if (other.name == name) return fail("entry '" + name + "' stands twice in the preset");
        entry.name = name;
        preset.entries.push_back(entry);
    }
    if (source.form.empty()) return fail("the source names no form");
    if (source.banks.empty()) return fail("the source holds no bank");
    if (source.form == "bank" && source.banks.size() != 1) return fail("a bank file holds exactly one bank");
    return true;
}

// ---- Building -------------------------------------------------------------------------------------

CString fromUtf8(const std::string& text) {
    CString out;
    out.assignUTF8(text.c_str());
    return out;
}

std::string utf8(const CString& text) {
    const CString bytes = text.toUTF8();
    return std::string(bytes.chars8(), size_t(bytes.length()));
}

std::string errorText(CErrorList* list) {
    CString text;
    CErrorList::takeText(list, text, false);
    std::string s = utf8(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

class Builder {
public:
    ~Builder() {
        if (m_root) CObject::destroyTree(m_root);
        if (m_shared) {
            CObject::setSharedRoot(nullptr);
            CObject::destroyTree(m_shared);
        }
        CClassRegistry::clear();
    }

    // Loads the description and makes the instance, as the plug-in core does.
    bool start(const std::string& description, std::string& error) {
        if (CErrorList* list = CClassRegistry::registerAll()) {
            error = errorText(list);
            return false;
        }
        // The description loads the skin, which this program carries as the plug-in does.
        CResourceMap::fillFromLinkedTable();
        m_shared = new CObject();
        m_shared->initAsRoot();
        CObject::setSharedRoot(m_shared);
        if (CErrorList* list = m_shared->loadDescription(CString(description.c_str()), true)) {
            error = description + ": " + errorText(list);
            return false;
        }
        CObject* audio = m_shared->findObject(CString("audio"));
        if (!audio) {
            error = description + ": no object 'audio'";
            return false;
        }
        m_root = new CObject();
        m_root->initAsRoot();
        CObject* plugin = nullptr;
        if (CErrorList* list = m_root->createChild(plugin, audio->getAttrString(CString("plugin-tag")),
                                                   CString("plugin"), true, nullptr, nullptr)) {
            error = description + ": " + errorText(list);
            return false;
        }
        m_collector =
            dynamic_cast<CAudioParamCollector*>(m_root->findObject(CString("plugin.param-collector")));
        if (!m_collector) {
            error = description + ": the instance has no parameter collector";
            return false;
        }
        m_collector->start();
        return true;
    }

    bool build(const Source& source, COwnedArray<CAudioPresetBank>& banks, Failure& failure) {
        m_registry = dynamic_cast<CAudioParamRegistry*>(m_root->findObject(CString(source.registry.c_str())));
        if (!m_registry) {
            failure = {source.registryLine,
                       "'" + source.registry + "' is not a parameter registry of the instance"};
            return false;
        }
        m_prefix = utf8(m_registry->getAttrString(CString("hierarchy"))) + ".";
        m_id = utf8(m_registry->getAttrString(CString("id")));
        for (const Bank& bank : source.banks) {
            CAudioPresetBank* built = new CAudioPresetBank();
            banks.add(built);
            built->name = fromUtf8(bank.name);
            for (const Preset& preset : bank.presets)
                if (!buildPreset(preset, *built->addPreset(), failure)) return false;
        }
        return true;
    }

private:
    bool buildPreset(const Preset& preset, CAudioPreset& out, Failure& failure) {
        const size_t colon = preset.name.find(':');
        if (colon == std::string::npos || preset.name.substr(0, colon) != m_id) {
            failure = {preset.line,
                       "preset '" + preset.name + "' is not named for the registry's id '" + m_id + "'"};
            return false;
        }
        for (const Entry& entry : preset.entries)
            if (!setEntry(entry, failure)) return false;

        CAudioPreset captured;
        m_registry->capturePreset(captured, false, -1);
        out.name = fromUtf8(preset.name);
        for (const Entry& entry : preset.entries) {
            const CString key = fromUtf8(entry.name);
            auto* node = captured.entries.find(key);
            if (!node) {
                failure = {entry.line, "the registry did not capture '" + entry.name + "'"};
                return false;
            }
            out.entries.findOrInsert(key)->value() = node->value();
        }
        return true;
    }

    // Gives the parameter of an entry its definition through the registry and exactly the groups
    // of values the entry lists.
    bool setEntry(const Entry& entry, Failure& failure) {
        auto fail = [&](const std::string& message) {
            failure = {entry.line, message};
            return false;
        };
        const std::string fullName = m_prefix + entry.name;
        CAudioParam* param = m_collector->getParam(fromUtf8(fullName));
        bool defined = false;
        {
            CAudioParamLockScope scope(nullptr, &m_collector->controlLock, false);
            defined = m_registry->defineParam(param, &scope, CAudioParamChangeContext());
        }
        if (!defined) return fail("'" + fullName + "' has no definition");

        CAudioParamInfo values;
        CString definitionName;
        {
            CCriticalSectionLock guard(param->lock);
            const CAudioParamInfo& info = param->info;
            if (!info.isStorable && !info.isPersistent)
                return fail("'" + entry.name + "' is not stored with presets");
            if (info.format.isSingleGroup && entry.groups > 1)
                return fail("'" + entry.name + "' has one group");
            values.format = info.format;
            for (CAudioParamConverter* converter : info.converters) values.converters.add(converter);
            for (double minimum : info.minimumValues) values.minimumValues.add(minimum);
            for (double maximum : info.maximumValues) values.maximumValues.add(maximum);
            definitionName = info.name;
        }
        std::string text = entry.values;
        for (int g = 1; g < entry.groups; ++g) text += ";" + entry.values;
        if (CErrorList* list = values.parseDefValues(fromUtf8(text)))
            return fail("values of '" + entry.name + "': " + errorText(list));
        if (values.format.dataType == CAudioParamFormat::kReal) {
            const int size = values.format.elementSize;
            for (const CAudioParamValueArray* row : values.defaultRows) {
                for (int i = 0; i < row->count(); ++i) {
                    const double a = values.minimumValues[i % size];
                    const double b = values.maximumValues[i % size];
                    const double v = (*row)[i];
                    if (!(v >= std::min(a, b) && v <= std::max(a, b)))
                        return fail("value " + number(v) + " of '" + entry.name +
                                    "' lies outside its range " + number(a) + " to " + number(b));
                }
            }
        }

        CAudioParamStorage storage;
        storage.initFromInfo(values, -1, -1);
        CMemoryWriteBuffer buffer;
        CErrorList* list = buffer.writeString(definitionName);
        if (!list) list = storage.save(buffer, -1);
        CMemoryBlock stored;
        buffer.getData(stored, true);
        if (!list)
            list = param->loadStoredValues(stored, nullptr, false, CAudioParamChangeContext(), -1, -1, false);
        if (list) return fail("'" + entry.name + "': " + errorText(list));
        return true;
    }

    CObject* m_shared = nullptr;
    CObject* m_root = nullptr;
    CAudioParamCollector* m_collector = nullptr;
    CAudioParamRegistry* m_registry = nullptr;
    std::string m_prefix;
    std::string m_id;
};

// A fresh folder for the run, removed at the end.
class Sandbox {
public:
    bool make() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orlan-presets-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return false;
        m_path = pattern;
        ::setenv("HOME", m_path.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", m_path.c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", m_path.c_str(), 1);
        return ::chdir(m_path.c_str()) == 0;
    }
    ~Sandbox() {
        if (m_path.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

private:
    std::string m_path;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: orlan-presets DESCRIPTION SOURCE OUTPUT\n");
        return 2;
    }
    std::error_code ignored;
    const std::string description = std::filesystem::absolute(argv[1], ignored).string();
    const std::string sourceFile = argv[2];
    const std::string output = std::filesystem::absolute(argv[3], ignored).string();

    Source source;
    Failure failure;
    if (!parseSource(sourceFile, source, failure)) {
        std::fprintf(stderr, "%s:%d: %s\n", sourceFile.c_str(), failure.line, failure.message.c_str());
        return failure.line ? 1 : 2;
    }

    Sandbox sandbox;
    if (!sandbox.make()) {
        std::fprintf(stderr, "orlan-presets: cannot make a temporary folder\n");
        return 2;
    }
    int result = 0;
    {
        Builder builder;
        std::string error;
        COwnedArray<CAudioPresetBank> banks;
        if (!builder.start(description, error)) {
            std::fprintf(stderr, "orlan-presets: %s\n", error.c_str());
            result = 2;
        } else if (!builder.build(source, banks, failure)) {
            std::fprintf(stderr, "%s:%d: %s\n", sourceFile.c_str(), failure.line, failure.message.c_str());
            result = 1;
        } else {
            CFileWriter file;
            CErrorList* list = file.open(fromUtf8(output), 0, false);
            if (!list)
                list = source.form == "bank" ? banks[0]->saveBlock(file)
                                             : CAudioPresetBank::saveListBlock(file, banks);
            if (!list) list = file.close();
            if (list) {
                std::fprintf(stderr, "orlan-presets: %s: %s\n", output.c_str(), errorText(list).c_str());
                std::filesystem::remove(output, ignored);
                result = 2;
            }
        }
    }
    return result;
}
