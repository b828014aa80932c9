// Every test program keeps the per-user and machine-wide stores it writes inside the build folder
// (TML_TEST_STORES, one folder per program), never in the user's own configuration folder: set
// before main, so that a test that stores a setting without choosing a folder of its own cannot
// change what the plug-in or another program later reads. Tests that need a folder of their own set
// these variables again.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const bool kTestStoresSet = [] {
    const std::string root = TML_TEST_STORES;
    std::error_code ignored;
    std::filesystem::create_directories(root + "/user", ignored);
    std::filesystem::create_directories(root + "/common", ignored);
    ::setenv("XDG_CONFIG_HOME", (root + "/user").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root + "/common").c_str(), 1);
    return true;
}();

} // namespace
