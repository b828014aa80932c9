#pragma once
// TML_TEST_ASAN is 1 in a build with AddressSanitizer, whether GCC (__SANITIZE_ADDRESS__) or clang
// (__has_feature) compiled it, and 0 otherwise; with it the sanitizer run-time's allocation hooks
// are declared (GCC ships no header for them).
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TML_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TML_TEST_ASAN 1
#endif
#endif
#ifndef TML_TEST_ASAN
#define TML_TEST_ASAN 0
#endif

#if TML_TEST_ASAN
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#endif
