# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (POSIX thread model,
# which std::thread and std::mutex need). JUCE is the same Debian package as in
# the Linux build: its CMake helpers run the native juceaide.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW64.toolchain.cmake \
#         -DTRIVANTA_MINGW_PREFIX=<folder with static libpng and libjpeg>
#
# scripts/windows-check does all of this, including building those libraries.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TRIVANTA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TRIVANTA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRIVANTA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TRIVANTA_MINGW_TRIPLET}-windres)

# Libraries and headers only from the mingw-w64 sysroot and our own prefix of
# static image libraries; programs (juceaide, objdump) from the build machine.
set(CMAKE_FIND_ROOT_PATH "/usr/${TRIVANTA_MINGW_TRIPLET}" ${TRIVANTA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Variables the try_compile projects must see as well.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TRIVANTA_MINGW_PREFIX)

# Debian's JUCE package lives outside the sysroot; it is architecture-neutral
# CMake and module sources.
set(JUCE_DIR "/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5" CACHE PATH "JUCE's CMake package")
