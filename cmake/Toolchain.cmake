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

if(TRIVANTA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
