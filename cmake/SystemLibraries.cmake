# Debian's JUCE leaves out its bundled codec and image libraries and expects
# the system's copies instead.
if(WIN32)
    # Cross build: no FLAC or Ogg Vorbis (nothing here reads audio files), zlib
    # from mingw-w64, and static libpng and libjpeg from TRIVANTA_MINGW_PREFIX,
    # all linked statically so the DLLs import only Windows system libraries.
    # The target keeps the Linux build's name so every consumer links it alike.
    find_path(TRIVANTA_PNG_INCLUDE_DIR png.h REQUIRED)
    find_path(TRIVANTA_JPEG_INCLUDE_DIR jpegint.h REQUIRED)
    find_library(TRIVANTA_PNG_LIBRARY NAMES libpng16.a REQUIRED)
    find_library(TRIVANTA_JPEG_LIBRARY NAMES libjpeg.a REQUIRED)
    find_library(TRIVANTA_ZLIB_LIBRARY NAMES libz.a REQUIRED)

    # fst's VST2 headers are in the build machine's /usr/include, which the
    # cross compiler must not see as a whole: reach them through a link.
    find_path(TRIVANTA_FST_INCLUDE_DIR pluginterfaces/fst/fst.h
        PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(TRIVANTA_FST_LINK_DIR "${CMAKE_BINARY_DIR}/fst-include")
    file(MAKE_DIRECTORY "${TRIVANTA_FST_LINK_DIR}/pluginterfaces")
    file(CREATE_LINK "${TRIVANTA_FST_INCLUDE_DIR}/pluginterfaces/fst"
        "${TRIVANTA_FST_LINK_DIR}/pluginterfaces/fst" SYMBOLIC)

    add_library(PkgConfig::TRIVANTA_SYSTEM_LIBS INTERFACE IMPORTED)
    target_include_directories(PkgConfig::TRIVANTA_SYSTEM_LIBS INTERFACE
        "${TRIVANTA_PNG_INCLUDE_DIR}" "${TRIVANTA_JPEG_INCLUDE_DIR}" "${TRIVANTA_FST_LINK_DIR}")
    target_link_libraries(PkgConfig::TRIVANTA_SYSTEM_LIBS INTERFACE
        "${TRIVANTA_PNG_LIBRARY}" "${TRIVANTA_JPEG_LIBRARY}" "${TRIVANTA_ZLIB_LIBRARY}")
    target_compile_definitions(PkgConfig::TRIVANTA_SYSTEM_LIBS INTERFACE
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0)
    # Linked PUBLIC by the shared-code target, so the format DLLs get it too:
    # libgcc, libstdc++ and winpthread go into each binary.
    target_link_options(PkgConfig::TRIVANTA_SYSTEM_LIBS INTERFACE -static)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(TRIVANTA_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
        flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib libcurl)
endif()
