# Build conventions shared by every folder: the pictavo_* functions below are the only
# way folders declare libraries, programs, tests, fuzzers and benchmarks.

if(WIN32)
  set(PICTAVO_WINDOWS ON)
else()
  set(PICTAVO_WINDOWS OFF)
endif()

add_compile_options(-Wall -Wextra)
if(PICTAVO_WINDOWS)
  # Unicode Windows API throughout; text crosses into it through code page 936 explicitly.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  # The 32-bit build is the one users run and no test runs it: a warning is its only signal.
  add_compile_options(-Werror)
  # GCC 12 at -O3 reports overlapping copies inside std::string's own concatenation and
  # insert (GCC bug 105329); what it flags is the library's code, not ours.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-restrict)
  endif()
  add_link_options(-Wl,--fatal-warnings)
endif()

if(PICTAVO_SANITIZE AND NOT PICTAVO_WINDOWS)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Every library carries the fuzzers' coverage marks, so that a fuzzer sees the code it
  # drives and not only its own file; programs without libFuzzer get the sanitizer
  # runtime's empty callbacks.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endif()

# The site origin, as one constant of the program.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/pictavo)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/pictavo/site_origin.h CONTENT
"#pragma once\n// Made by the build from the PICTAVO_SITE_ORIGIN cache variable.\nnamespace pictavo {\ninline constexpr char kSiteOrigin[] = \"${PICTAVO_SITE_ORIGIN}\";\n}\n")
include_directories(${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)

# Boost.Regex header-only. Only the boost headers are exposed, never /usr/include,
# which would hand the host's C library headers to the mingw compilers.
set(PICTAVO_BOOST_SHIM ${CMAKE_BINARY_DIR}/boost-shim)
if(NOT EXISTS ${PICTAVO_BOOST_SHIM}/boost)
  file(MAKE_DIRECTORY ${PICTAVO_BOOST_SHIM})
  file(CREATE_LINK /usr/include/boost ${PICTAVO_BOOST_SHIM}/boost SYMBOLIC)
endif()
add_library(pictavo_boost INTERFACE)
target_include_directories(pictavo_boost SYSTEM INTERFACE ${PICTAVO_BOOST_SHIM})

# libjpeg, built by scripts/build-libjpeg into a cache prefix: cross-built for Windows, and
# for native built with the sanitizers and coverage marks so that the fuzzer reaches into
# the decoder. Without a prefix the native build takes Debian's.
add_library(pictavo_jpeg INTERFACE)
set(PICTAVO_JPEG_PREFIX "" CACHE PATH "Install prefix of a libjpeg-turbo built by scripts/build-libjpeg")
if(PICTAVO_WINDOWS AND NOT EXISTS "${PICTAVO_JPEG_PREFIX}/lib/libjpeg.a")
  message(FATAL_ERROR "PICTAVO_JPEG_PREFIX must name a cross-built libjpeg-turbo (run scripts/setup)")
endif()
if(PICTAVO_JPEG_PREFIX)
  if(NOT EXISTS "${PICTAVO_JPEG_PREFIX}/lib/libjpeg.a")
    message(FATAL_ERROR "PICTAVO_JPEG_PREFIX names no libjpeg-turbo (run scripts/setup)")
  endif()
  target_include_directories(pictavo_jpeg SYSTEM INTERFACE ${PICTAVO_JPEG_PREFIX}/include)
  target_link_libraries(pictavo_jpeg INTERFACE ${PICTAVO_JPEG_PREFIX}/lib/libjpeg.a)
else()
  find_package(JPEG REQUIRED)
  target_link_libraries(pictavo_jpeg INTERFACE JPEG::JPEG)
endif()

# GoogleTest, built from Debian's sources for this target.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

enable_testing()

# pictavo_library(NAME SOURCES ... [DEPS ...] [WINDOWS])
#   WINDOWS: the library uses the Windows API and exists only in the Windows builds.
function(pictavo_library name)
  cmake_parse_arguments(A "WINDOWS" "" "SOURCES;DEPS" ${ARGN})
  if(A_WINDOWS AND NOT PICTAVO_WINDOWS)
    return()
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# pictavo_test(NAME SOURCES ... [DEPS ...] [WINDOWS|NATIVE] [SERIAL] [TIMEOUT s] [ENVIRONMENT ...] [LOCALES ...])
#   One GoogleTest program, registered with CTest (under wine64 in the Windows builds).
#   WINDOWS: Windows builds only. NATIVE: native build only. Neither: built everywhere,
#   run natively and under wine64.
#   LOCALES: extra LANG values the program is run under as well (each a test of its own).
#   SERIAL: runs with no other test beside it. Real mouse input goes to whatever window is
#   under the cursor, which another test's window or open menu may be.
function(pictavo_test name)
  cmake_parse_arguments(A "WINDOWS;NATIVE;SERIAL" "TIMEOUT" "SOURCES;DEPS;ENVIRONMENT;LOCALES" ${ARGN})
  if((A_WINDOWS AND NOT PICTAVO_WINDOWS) OR (A_NATIVE AND PICTAVO_WINDOWS))
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} gtest gmock gtest_main)
  if(PICTAVO_WINDOWS)
    target_link_options(${name} PRIVATE -mconsole)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
                       ENVIRONMENT "PICTAVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};${A_ENVIRONMENT}")
  foreach(locale IN LISTS A_LOCALES)
    string(REGEX REPLACE "[^A-Za-z0-9]" "_" suffix ${locale})
    add_test(NAME ${name}.${suffix} COMMAND ${name})
    set_tests_properties(${name}.${suffix} PROPERTIES TIMEOUT ${A_TIMEOUT}
                         ENVIRONMENT "LANG=${locale};LC_ALL=${locale};PICTAVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};${A_ENVIRONMENT}")
    if(A_SERIAL)
      set_tests_properties(${name}.${suffix} PROPERTIES RUN_SERIAL TRUE)
    endif()
  endforeach()
  if(A_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# pictavo_fuzzer(NAME SOURCES ... [DEPS ...]): a libFuzzer target, native clang build only.
# scripts/test runs each one for a short bounded time; the list of them is written to
# fuzzers.txt in the build directory.
function(pictavo_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(PICTAVO_WINDOWS OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY PICTAVO_FUZZERS ${name})
  get_property(all GLOBAL PROPERTY PICTAVO_FUZZERS)
  list(JOIN all "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "${text}\n")
endfunction()

# pictavo_bench(NAME SOURCES ... [DEPS ...] [WINDOWS]): a benchmark program; built, never
# run by the tests (bench/ scripts run them).
function(pictavo_bench name)
  cmake_parse_arguments(A "WINDOWS" "" "SOURCES;DEPS" ${ARGN})
  if(A_WINDOWS AND NOT PICTAVO_WINDOWS)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  if(PICTAVO_WINDOWS)
    target_link_options(${name} PRIVATE -mconsole)
  endif()
endfunction()

# pictavo_embed(LIBRARY SYMBOL FILE [SYMBOL FILE ...])
#   A library of byte constants made from files: for each pair the header
#   "pictavo/embedded/SYMBOL.h" declares pictavo::embedded::SYMBOL and SYMBOLSize.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
function(pictavo_embed library)
  set(pairs ${ARGN})
  set(sources)
  while(pairs)
    list(POP_FRONT pairs symbol file)
    get_filename_component(file ${file} ABSOLUTE)
    set(out_cpp ${CMAKE_BINARY_DIR}/generated/pictavo/embedded/${symbol}.cpp)
    set(out_h ${CMAKE_BINARY_DIR}/generated/pictavo/embedded/${symbol}.h)
    add_custom_command(OUTPUT ${out_cpp} ${out_h}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/embed.py ${symbol} ${file} ${out_cpp} ${out_h}
      DEPENDS ${file} ${CMAKE_SOURCE_DIR}/tools/embed.py VERBATIM)
    list(APPEND sources ${out_cpp} ${out_h})
  endwhile()
  add_library(${library} STATIC ${sources})
endfunction()
