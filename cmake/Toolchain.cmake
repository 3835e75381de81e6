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
