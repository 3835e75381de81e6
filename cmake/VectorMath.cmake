# Vector math kernels (source/dsp/VectorMath*): Debian's header-only xsimd.
# Only its own folder is put on the include path (copied into the build), so
# a cross build never sees the build machine's other headers.

find_path(TRIVANTA_XSIMD_ROOT xsimd/xsimd.hpp
    PATHS /usr/include /usr/local/include
    NO_CMAKE_FIND_ROOT_PATH)

if(NOT TRIVANTA_XSIMD_ROOT)
    message(FATAL_ERROR "xsimd headers not found (Debian package libxsimd-dev)")
endif()

set(TRIVANTA_XSIMD_INCLUDE "${CMAKE_BINARY_DIR}/xsimd-include")
file(COPY "${TRIVANTA_XSIMD_ROOT}/xsimd" DESTINATION "${TRIVANTA_XSIMD_INCLUDE}")
target_include_directories(trivanta_dsp SYSTEM PRIVATE "${TRIVANTA_XSIMD_INCLUDE}")

# AVX2 with FMA in one translation unit, chosen at run time. Not for Windows:
# mingw-w64's GCC does not keep 32-byte stack alignment for AVX spills.
set(TRIVANTA_VECTOR_AVX2 OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64" AND NOT WIN32
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(TRIVANTA_VECTOR_AVX2 ON)
endif()

if(TRIVANTA_VECTOR_AVX2)
    set_source_files_properties("${CMAKE_SOURCE_DIR}/source/dsp/VectorMath.cpp" PROPERTIES
        COMPILE_DEFINITIONS "XVK_VECTOR_MATH_AVX2=1")
    set_source_files_properties("${CMAKE_SOURCE_DIR}/source/dsp/VectorMathAvx2.cpp" PROPERTIES
        COMPILE_DEFINITIONS "XVK_VECTOR_MATH_AVX2=1"
        COMPILE_OPTIONS "-mavx2;-mfma")
endif()
