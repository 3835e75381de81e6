# Compiler launcher and project-wide flags.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Warnings for our own code only; JUCE's sources get JUCE's own flags.
add_library(trivanta_warnings INTERFACE)
target_compile_options(trivanta_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wreorder
    -Wsign-compare -Wunused -Wno-missing-field-initializers)

if(TRIVANTA_SANITIZE AND TRIVANTA_SANITIZE_THREAD)
    message(FATAL_ERROR "AddressSanitizer and ThreadSanitizer cannot share a build")
endif()

if(TRIVANTA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(TRIVANTA_SANITIZE_THREAD)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# The fuzzers: every object carries libFuzzer's coverage hooks and the
# address and undefined-behaviour checks; only the fuzzers' own executables
# link libFuzzer's main.
if(TRIVANTA_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TRIVANTA_FUZZ needs clang (configure with CMAKE_CXX_COMPILER=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# The release's date (the changelog's, the file times in the archives, the
# compile date JUCE's core keeps): the last commit's, so that builds of one
# commit agree on it; the configure time where there is no history.
execute_process(
    COMMAND git -C "${CMAKE_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE TRIVANTA_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT TRIVANTA_RELEASE_EPOCH MATCHES "^[0-9]+$")
    string(TIMESTAMP TRIVANTA_RELEASE_EPOCH "%s" UTC)
endif()

# Reproducible binaries: JUCE's compilation date (Time::getCompilationDate,
# the one use of __DATE__ and __TIME__ in what we build) is the release's, as
# GCC would make it given SOURCE_DATE_EPOCH (set on JUCE's core in
# cmake/Layers.cmake). Release builds hold no file names of the build
# machine (the package check looks).
set(ENV{SOURCE_DATE_EPOCH} "${TRIVANTA_RELEASE_EPOCH}")
string(TIMESTAMP trivanta_month "%b" UTC)
string(TIMESTAMP trivanta_day "%d" UTC)
string(TIMESTAMP trivanta_year "%Y" UTC)
unset(ENV{SOURCE_DATE_EPOCH})
string(REGEX REPLACE "^0" " " trivanta_day "${trivanta_day}")
set(TRIVANTA_COMPILE_DATE "${trivanta_month} ${trivanta_day} ${trivanta_year}")
# The day only: the core then compiles anew at most once a day of commits.
set(TRIVANTA_COMPILE_TIME "00:00:00")

# Debian's hardening for the binaries we ship: checked buffer functions, and
# relocations resolved and made read-only at load. Neither changes a sample.
# (Not for sanitizer builds, whose own checks replace them, nor for Windows.)
if(NOT WIN32 AND NOT TRIVANTA_SANITIZE AND NOT TRIVANTA_SANITIZE_THREAD AND NOT TRIVANTA_FUZZ)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
    add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
