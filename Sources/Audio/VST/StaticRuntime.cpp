// The C++ library is linked into the plug-in library (orlan_add_plugin), so the plug-in library owns
// what the C++ library sets up when it is loaded. Its emergency exception pool, allocated then, is
// freed when the plug-in library is unloaded: a host loads and unloads a plug-in many times.

namespace __gnu_cxx {
// The C++ library's own clean-up of its emergency pool (the one a leak checker calls at exit).
void __freeres();
} // namespace __gnu_cxx

namespace {

struct FreeRuntimeAtUnload {
    ~FreeRuntimeAtUnload() { __gnu_cxx::__freeres(); }
};

// Made when the library is loaded, after the C++ library's own objects, so destroyed before them.
FreeRuntimeAtUnload g_freeRuntimeAtUnload;

} // namespace
