# Native build of the platform-free core: clang, so that the same build carries
# the sanitizers and the libFuzzer targets.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(PICTAVO_SANITIZE ON CACHE BOOL "Build with AddressSanitizer and UndefinedBehaviorSanitizer")
