// Which sanitizer the suite is built with, for gcc (__SANITIZE_*__) and
// clang (__has_feature) alike.
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELK_TEST_TSAN 1
#endif
#if __has_feature(address_sanitizer)
#define VELK_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) && !defined(VELK_TEST_TSAN)
#define VELK_TEST_TSAN 1
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(VELK_TEST_ASAN)
#define VELK_TEST_ASAN 1
#endif
