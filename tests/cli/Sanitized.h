#ifndef HALVANE_TESTS_CLI_SANITIZED_H
#define HALVANE_TESTS_CLI_SANITIZED_H

// HALVANE_TEST_SANITIZED is defined in a build with AddressSanitizer, whose
// shadow memory fits under no address-space limit and whose allocator a test
// cannot replace.
#if defined(__SANITIZE_ADDRESS__)
#define HALVANE_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HALVANE_TEST_SANITIZED 1
#endif
#endif

#endif
