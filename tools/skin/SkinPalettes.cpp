/*
 * Reads a palette source, a text file of one statement per line, and fills a CPalette with
 * 256-entry colour ramps. PaletteSource works in three steps that buildPalette runs in order:
 * parseFile collects variables, colours, groups and derivation rules from the file and its
 * includes; complete derives the names still absent and compares the result with the skin's name
 * tables; store checks the ramps and writes them. Colours stay in floating point until store turns
 * them into bytes.
 */
#include "SkinPalettes.h"

#include "SkinPaletteNames.h"
#include "SkinXml.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

namespace skin {

namespace {

// Channels run from 0 to 255 but keep their fractions, so nested mixes and derivations are not
// rounded at each step.
struct Rgb {
    double r = 0, g = 0, b = 0;
};

using Ramp = std::array<Rgb, 256>;

struct Colour {
    Ramp ramp;
    double opacity = 1.0;
};

// A rule that makes one state of a colour from another: from is the suffix of the source state,
// empty for the bare name, and amount is a fraction from 0 to 1. target is set for tint alone.
struct Derivation {
    std::string from;
    std::string op;
    Rgb target;
    double amount = 0;
};

Rgb mixRgb(const Rgb& a, const Rgb& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The line without its comment: "#" followed by a blank or the line's end (a colour is "#rrggbb").
std::string withoutComment(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i + 1 == line.size() || line[i + 1] == ' ' || line[i + 1] == '\t'))
            return line.substr(0, i);
    return line;
}

class PaletteSource {
public:
    // Runs the statements top to bottom. An included file writes into the same maps, so a later
    // statement for a name replaces an earlier one wherever it came from, and a palette can
    // include a base and then override parts of it.
    void parseFile(const std::string& path, int depth) {
        if (depth > 8) throw SkinError(path + ": includes nest too deep");
        std::ifstream in(path);
        if (!in) throw SkinError(path + ": cannot be read");
        int lineNumber = 0;
        for (std::string line; std::getline(in, line);) {
            ++lineNumber;
            m_where = path + ":" + std::to_string(lineNumber) + ": ";
            line = withoutComment(line);
            std::vector<std::string> words;
            std::istringstream split(line);
            for (std::string word; split >> word;) words.push_back(word);
            if (words.empty()) continue;
            if (words[0] == "include" && words.size() == 2) {
                parseFile((std::filesystem::path(path).parent_path() / words[1]).string(), depth + 1);
            } else if (words[0] == "set" && words.size() == 4 && words[2] == "=") {
                // A variable is evaluated at once, so setting it again affects later lines and not
                // the colours already made from it.
                m_variables[words[1]] = parseStop(words[3]);
            } else if (words[0] == "group" && words.size() >= 5 && words[3] == "=") {
                parseGroup(words);
            } else if (words[0] == "derive" && words.size() >= 5 && words[2] == "=") {
                parseDerivation(words);
            } else if (words.size() >= 4 && words[1] == "=") {
                m_colours[words[0]] = parseColour(words, 2);
            } else {
                fail("unknown statement");
            }
        }
    }

    // Fills in the derived names and checks the result against the skin's names.
    void complete(const std::string& path) {
        // Runs after all parsing, so a rule may stand below the colours it applies to; a colour
        // set outright is never derived.
        m_where = path + ": ";
        for (const std::string& name : paletteColorNames())
            if (!m_colours.count(name)) m_colours[name] = derive(name, 0);
        for (const auto& [group, count] : paletteGroups()) {
            if (!m_groups.count(group)) m_groups[group] = deriveGroup(group, count);
            if (int(m_groups[group].size()) != count)
                fail("the group " + group + " has " + std::to_string(m_groups[group].size()) +
                     " entries, not " + std::to_string(count));
        }
        // Checked last, so that a source name that derive had to add on the way is refused as well
        // if the skin does not know it.
        for (const auto& entry : m_colours)
            if (!paletteColorNames().count(entry.first))
                fail("\"" + entry.first + "\" is not a colour of the skin");
        for (const auto& entry : m_groups)
            if (!paletteGroups().count(entry.first))
                fail("\"" + entry.first + "\" is not a group of the skin");
    }

    void store(tml::CPalette& palette) const {
        auto put = [&](const std::string& name, const Colour& colour) {
            checkLuminance(name, colour.ramp);
            uint8_t planes[tml::CColor::kRampBytes];
            for (int i = 0; i < 256; ++i) {
                planes[i] = toByte(colour.ramp[i].r);
                planes[tml::CColor::kGreenPlane + i] = toByte(colour.ramp[i].g);
                planes[tml::CColor::kBluePlane + i] = toByte(colour.ramp[i].b);
            }
            tml::CColor color;
            color.assignRamp(planes);
            color.opacity = colour.opacity;
            palette.setColor(tml::CString(name.c_str()), color);
        };
        for (const auto& [name, colour] : m_colours) put(name, colour);
        for (const auto& [name, entries] : m_groups) {
            // Entries are stored as single colours named by group and index, such as "Alarm|0" to
            // "Alarm|31", and setGroup records how many there are.
            for (size_t k = 0; k < entries.size(); ++k) put(name + "|" + std::to_string(k), entries[k]);
            palette.setGroup(tml::CString(name.c_str()), int32_t(entries.size()));
        }
    }

private:
    [[noreturn]] void fail(const std::string& message) const { throw SkinError(m_where + message); }

    static uint8_t toByte(double v) { return uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); }

    // Undoes the sRGB transfer curve, since luminance has to be summed in linear light.
    static double linear(uint8_t c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }

    // Demands that a ramp never gets darker, comparing the rounded bytes that are stored. Equal
    // neighbours pass, so a flat ramp is accepted; one from white to black fails at entry 1.
    void checkLuminance(const std::string& name, const Ramp& ramp) const {
        double previous = -1;
        for (int i = 0; i < 256; ++i) {
            const double y = 0.2126 * linear(toByte(ramp[i].r)) + 0.7152 * linear(toByte(ramp[i].g)) +
                             0.0722 * linear(toByte(ramp[i].b));
            if (y < previous) fail("the ramp of " + name + " gets darker at entry " + std::to_string(i));
            previous = y;
        }
    }

    // Returns a fraction: "25" gives 0.25. stod stops at the first character it cannot use, so the
    // length check is what refuses "25%"; its exceptions fall through to the same message.
    double parsePercent(const std::string& text) const {
        try {
            size_t used = 0;
            const double value = std::stod(text, &used);
            if (used == text.size() && value >= 0 && value <= 100) return value / 100;
        } catch (const std::exception&) {
        }
        fail("\"" + text + "\" is not a percentage");
    }

    // The arguments of "f(a,b,c)", split at the commas outside parentheses.
    std::vector<std::string> callArguments(const std::string& text, size_t open) const {
        if (text.back() != ')') fail("\"" + text + "\" lacks its closing parenthesis");
        std::vector<std::string> args;
        int depth = 0;
        std::string current;
        // Starts after the opening parenthesis and stops before the final one. In
        // "mix(darken($a,10),#ffffff,50)" the comma after $a is at depth 1 and stays, which leaves
        // three arguments.
        for (size_t i = open + 1; i + 1 < text.size(); ++i) {
            const char c = text[i];
            if (c == ',' && depth == 0) {
                args.push_back(current);
                current.clear();
                continue;
            }
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            current += c;
        }
        args.push_back(current);
        return args;
    }

    // Evaluates a stop: a hex colour, a variable set earlier, or a call whose colour arguments are
    // stops themselves. lighten(#000000,20) gives 51 in each channel. Lines are split into words
    // at blanks, so a call must be written without any.
    Rgb parseStop(const std::string& text) const {
        if (text.size() == 7 && text[0] == '#') {
            unsigned value = 0;
            for (size_t i = 1; i < 7; ++i) {
                const char c = text[i];
                const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
                if (digit < 0) fail("\"" + text + "\" is not a colour (#rrggbb in lower case)");
                value = value * 16 + unsigned(digit);
            }
            return {double(value >> 16), double((value >> 8) & 255), double(value & 255)};
        }
        if (text.size() > 1 && text[0] == '$') {
            auto it = m_variables.find(text.substr(1));
            if (it == m_variables.end()) fail("\"" + text + "\" is not set");
            return it->second;
        }
        const size_t open = text.find('(');
        if (open != std::string::npos) {
            const std::string function = text.substr(0, open);
            const std::vector<std::string> args = callArguments(text, open);
            if (function == "mix" && args.size() == 3)
                return mixRgb(parseStop(args[0]), parseStop(args[1]), parsePercent(args[2]));
            if (function == "lighten" && args.size() == 2)
                return mixRgb(parseStop(args[0]), {255, 255, 255}, parsePercent(args[1]));
            if (function == "darken" && args.size() == 2)
                return mixRgb(parseStop(args[0]), {0, 0, 0}, parsePercent(args[1]));
        }
        fail("\"" + text + "\" is not a colour");
    }

    Ramp rampOf(const std::vector<Rgb>& stops) const {
        if (stops.size() < 2 || stops.size() > 4) fail("a ramp has 2 to 4 stops");
        Ramp ramp;
        const double segments = double(stops.size() - 1);
        for (int i = 0; i < 256; ++i) {
            // Spreads the stops evenly. With three stops, entry 128 lies at about 1.004, just past
            // the middle one. Entry 255 lies at 2, where the limit keeps k at 1, so the mix ends
            // on the last stop instead of reading beyond it.
            const double at = i * segments / 255.0;
            const size_t k = std::min(size_t(at), stops.size() - 2);
            ramp[i] = mixRgb(stops[k], stops[k + 1], at - double(k));
        }
        return ramp;
    }

    Colour parseColour(const std::vector<std::string>& words, size_t first) const {
        std::vector<Rgb> stops;
        Colour colour;
        for (size_t i = first; i < words.size(); ++i) {
            const std::string& word = words[i];
            // A last word that starts with a digit or a point is the opacity; stops begin with
            // "#", "$" or a function name, so the two cannot be confused.
            if (i + 1 == words.size() && !word.empty() &&
                (std::isdigit(uint8_t(word[0])) || word[0] == '.')) {
                try {
                    size_t used = 0;
                    colour.opacity = std::stod(word, &used);
                    if (used != word.size() || !(colour.opacity >= 0 && colour.opacity <= 1)) throw 0;
                } catch (...) {
                    fail("\"" + word + "\" is not an opacity between 0 and 1");
                }
            } else {
                stops.push_back(parseStop(word));
            }
        }
        colour.ramp = rampOf(stops);
        return colour;
    }

    // Spreads the anchor ramps over the group's entries and blends neighbouring anchors stop by
    // stop, which is why all anchors need equally many stops.
    void parseGroup(const std::vector<std::string>& words) {
        int count = 0;
        try {
            count = std::stoi(words[2]);
        } catch (const std::exception&) {
        }
        // A count that is no number stays 0 and is refused here; the lower limit also keeps count
        // - 1 from being zero below.
        if (count < 2 || count > 256) fail("a group has 2 to 256 entries");
        std::vector<std::vector<Rgb>> anchors(1);
        for (size_t i = 4; i < words.size(); ++i) {
            if (words[i] == "..")
                anchors.emplace_back();
            else
                anchors.back().push_back(parseStop(words[i]));
        }
        if (anchors.size() < 2) fail("a group blends at least two ramps (RAMP .. RAMP)");
        for (const auto& anchor : anchors)
            if (anchor.size() != anchors[0].size())
                fail("the ramps of a group have the same number of stops");
        std::vector<Colour> entries(static_cast<size_t>(count));
        const double segments = double(anchors.size() - 1);
        for (int k = 0; k < count; ++k) {
            // With three anchors and five entries, entry 3 lies at 1.5, half way between the
            // second and third anchor. The first and last entries are the outer anchors
            // themselves.
            const double at = k * segments / (count - 1);
            const size_t a = std::min(size_t(at), anchors.size() - 2);
            std::vector<Rgb> stops;
            for (size_t s = 0; s < anchors[a].size(); ++s)
                stops.push_back(mixRgb(anchors[a][s], anchors[a + 1][s], at - double(a)));
            entries[size_t(k)].ramp = rampOf(stops);
        }
        m_groups[words[1]] = entries;
    }

    void parseDerivation(const std::vector<std::string>& words) {
        if (words[1].find('_') == std::string::npos) fail("a derived ending holds a state suffix (\"_...\")");
        Derivation d;
        // "-" stands for the bare name: "derive _Hover = - lighten 10" makes Knob_Hover from Knob.
        d.from = words[3] == "-" ? "" : words[3];
        d.op = words[4];
        if ((d.op == "lighten" || d.op == "darken" || d.op == "contrast") && words.size() == 6) {
            d.amount = parsePercent(words[5]);
        } else if (d.op == "tint" && words.size() == 7) {
            d.target = parseStop(words[5]);
            d.amount = parsePercent(words[6]);
        } else {
            fail("derive SUFFIX = FROM lighten|darken|contrast P, or tint STOP P");
        }
        m_derivations[words[1]] = d;
    }

    Colour apply(const Derivation& d, const Colour& source) const {
        Colour out = source;
        // The contrast rule pulls each entry towards this one: at 50 percent, a 0 with a middle of
        // 128 becomes 64. Opacity is carried over by the copy.
        const Rgb middle = source.ramp[128];
        for (Rgb& c : out.ramp) {
            if (d.op == "lighten")
                c = mixRgb(c, {255, 255, 255}, d.amount);
            else if (d.op == "darken")
                c = mixRgb(c, {0, 0, 0}, d.amount);
            else if (d.op == "tint")
                c = mixRgb(c, d.target, d.amount);
            else
                c = mixRgb(c, middle, d.amount);
        }
        return out;
    }

    // The rule for a name: the rule with the longest ending of the name ("Text_Active" before
    // "_Active"); the base is the name without its state suffix, which starts at its first "_".
    const Derivation& ruleFor(const std::string& name, std::string& base) const {
        const size_t cut = name.find('_');
        // A name with no state suffix has nothing to be derived from, so the palette source must
        // set it.
        if (cut == std::string::npos) fail("\"" + name + "\" is missing");
        base = name.substr(0, cut);
        const Derivation* best = nullptr;
        size_t bestLength = 0;
        // Two endings of equal length that both match would be the same key, so the longest is
        // unique whatever the map's order.
        for (const auto& [ending, rule] : m_derivations) {
            const size_t length = ending.size();
            // The ending holds the whole suffix and is the name's own ending.
            if (length >= name.size() - cut && length <= name.size() && length > bestLength &&
                name.compare(name.size() - length, length, ending) == 0) {
                best = &rule;
                bestLength = length;
            }
        }
        if (!best) fail("\"" + name + "\" is missing and no rule derives " + name.substr(cut));
        return *best;
    }

    Colour derive(const std::string& name, int depth) {
        // Ends rules that lead back to themselves, such as _Active from _Hover and _Hover from
        // _Active.
        if (depth > 8) fail("\"" + name + "\": derivations nest too deep");
        std::string base;
        const Derivation& d = ruleFor(name, base);
        const std::string source = base + d.from;
        // The source is stored once made, so one shared by several states is derived a single
        // time.
        if (!m_colours.count(source)) m_colours[source] = derive(source, depth + 1);
        return apply(d, m_colours[source]);
    }

    std::vector<Colour> deriveGroup(const std::string& group, int count) {
        std::string base;
        const Derivation& d = ruleFor(group, base);
        const std::string source = base + d.from;
        if (!m_groups.count(source)) {
            // The source has to be a group too: Bypass_Active cannot come from Bypass, which is a
            // plain colour.
            auto it = paletteGroups().find(source);
            if (it == paletteGroups().end()) fail("the group " + source + " is missing");
            m_groups[source] = deriveGroup(source, it->second);
        }
        std::vector<Colour> entries;
        for (const Colour& entry : m_groups[source]) entries.push_back(apply(d, entry));
        (void)count;
        return entries;
    }

    // The position put before messages: file and line while parsing, the path alone from complete
    // on.
    std::string m_where;
    std::map<std::string, Rgb> m_variables;
    std::map<std::string, Colour> m_colours;
    std::map<std::string, std::vector<Colour>> m_groups;
    std::map<std::string, Derivation> m_derivations;
};

} // namespace

void buildPalette(const std::string& sourcePath, tml::CPalette& palette) {
    PaletteSource source;
    source.parseFile(sourcePath, 0);
    source.complete(sourcePath);
    source.store(palette);
}

} // namespace skin
