#pragma once
// The lines a recording test object notes (a base beside its class), taken and cleared by the test.
#include <string>
#include <vector>

namespace tml::notestest {

struct TNotes {
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    std::vector<std::string> log;
};

} // namespace tml::notestest
