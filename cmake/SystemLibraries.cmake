# Debian's JUCE leaves out its bundled codec and image libraries and expects
# the system's copies instead.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TRIVANTA_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)
