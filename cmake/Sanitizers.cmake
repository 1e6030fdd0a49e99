# Checked builds. WHARFSIDE_SANITIZE turns on AddressSanitizer and UndefinedBehaviorSanitizer
# for every target; any report ends the process, so a test that triggers one fails.
# WHARFSIDE_FUZZ (clang only) adds libFuzzer's coverage instrumentation to every target and
# builds the fuzz targets of tests/fuzz; it implies the sanitizers, so one checked tree serves
# the unit tests, the end-to-end tests and the fuzzers.
option(WHARFSIDE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(WHARFSIDE_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(WHARFSIDE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "WHARFSIDE_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  set(WHARFSIDE_SANITIZE ON CACHE BOOL "" FORCE)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(WHARFSIDE_SANITIZE)
  set(wharfside_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(${wharfside_sanitizers} -fno-omit-frame-pointer)
  add_link_options(${wharfside_sanitizers})
endif()
