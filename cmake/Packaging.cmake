# What a user installs without building. The install() rules below describe one
# layout below a prefix; scripts/package turns it into the release artefacts:
#
#   Linux:   the Debian package (CPack's DEB generator, prefix /usr) and the
#            portable archive (the same rules into a folder, with install.sh);
#   Windows: the NSIS installer and the .zip (the cross build's rules into a
#            folder, read by the installer script configured here).
#
# The names of the artefacts and the version they carry come from here (the
# version from project()); scripts/package reads them from
# <build>/packaging/artefacts.sh.

set(TRIVANTA_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/resources/packaging")
set(TRIVANTA_PACKAGING_OUT "${CMAKE_BINARY_DIR}/packaging")
set(TRIVANTA_PACKAGE "trivanta")

get_target_property(TRIVANTA_COMPANY Trivanta JUCE_COMPANY_NAME)
get_target_property(TRIVANTA_COMPANY_EMAIL Trivanta JUCE_COMPANY_EMAIL)
get_target_property(TRIVANTA_PRODUCT Trivanta JUCE_PRODUCT_NAME)
get_target_property(TRIVANTA_VST3_BUNDLE Trivanta_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
set(TRIVANTA_SUMMARY "analog-style channel strip: preamp, feedback compressor and passive EQ")


# trivanta_strip(PATH): strips the symbol table (and the compiler's notes) of a
# binary once installed at PATH below the prefix.
function(trivanta_strip installed)
    install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${installed}\"
                      COMMAND_ERROR_IS_FATAL ANY)")
endfunction()

file(MAKE_DIRECTORY "${TRIVANTA_PACKAGING_OUT}")

# scripts/package builds the formats it installs; installing (and CPack, which
# installs through the "preinstall" target) must not build the tests first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(WIN32)
    # The two Windows DLLs: VST3/Trivanta.vst3 (the bundle) and VST2/Trivanta.dll
    # (JUCE names the VST3 module after the bundle).
    install(DIRECTORY "${TRIVANTA_VST3_BUNDLE}" DESTINATION VST3)
    trivanta_strip("VST3/${TRIVANTA_PRODUCT}.vst3/Contents/x86_64-win/${TRIVANTA_PRODUCT}.vst3")
    install(FILES "$<TARGET_FILE:Trivanta_VST>" DESTINATION VST2)
    trivanta_strip("VST2/$<TARGET_FILE_NAME:Trivanta_VST>")
    install(FILES "${TRIVANTA_PACKAGING_DIR}/README-windows.txt" DESTINATION . RENAME README.txt)

    # The licences of everything the DLLs contain: ours and what we build in
    # (JUCE, the VST3 SDK, fst, xsimd: the copyright file the Debian package
    # carries), the GPL's text, and the libraries linked in statically, in
    # Debian's words from the packages they were built from.
    set(TRIVANTA_WINDOWS_LICENCES
        "Trivanta.txt=${TRIVANTA_PACKAGING_DIR}/copyright"
        "GPL-3.txt=/usr/share/common-licenses/GPL-3"
        "libpng.txt=/usr/share/doc/libpng16-16/copyright"
        "libjpeg-turbo.txt=/usr/share/doc/libjpeg62-turbo/copyright"
        "zlib.txt=/usr/share/doc/libz-mingw-w64-dev/copyright"
        "mingw-w64 runtime and winpthreads.txt=/usr/share/doc/mingw-w64-x86-64-dev/copyright"
        "GCC runtime (libstdc++, libgcc).txt=/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright")
    foreach(entry IN LISTS TRIVANTA_WINDOWS_LICENCES)
        string(REGEX MATCH "^[^=]+" name "${entry}")
        string(REGEX REPLACE "^[^=]+=" "" source "${entry}")
        if(NOT EXISTS "${source}")
            message(FATAL_ERROR "The Windows packages need the licence text ${source}; its Debian package is missing")
        endif()
        install(FILES "${source}" DESTINATION LICENSES RENAME "${name}")
    endforeach()

    set(TRIVANTA_WINDOWS_STEM "${TRIVANTA_PACKAGE}-${PROJECT_VERSION}-win64")
    configure_file("${TRIVANTA_PACKAGING_DIR}/trivanta.nsi.in" "${TRIVANTA_PACKAGING_OUT}/trivanta.nsi" @ONLY)
    file(WRITE "${TRIVANTA_PACKAGING_OUT}/artefacts.sh"
        "TRIVANTA_VERSION=${PROJECT_VERSION}\n"
        "TRIVANTA_RELEASE_EPOCH=${TRIVANTA_RELEASE_EPOCH}\n"
        "TRIVANTA_ZIP=${TRIVANTA_WINDOWS_STEM}.zip\n"
        "TRIVANTA_SETUP=${TRIVANTA_WINDOWS_STEM}-setup.exe\n"
        "TRIVANTA_NSIS_SCRIPT=${TRIVANTA_PACKAGING_OUT}/trivanta.nsi\n")
    return()
endif()

# Linux: the plug-ins in the folders hosts search system-wide, the application
# on the PATH with a menu entry and its icon. The bundles keep JUCE's layout and names (the LV2 manifest names its
# library); the VST2 library and the application get the names users and
# hosts expect ("Trivanta.so" as scripts/run installs it, "trivanta").
install(DIRECTORY "${TRIVANTA_VST3_BUNDLE}" DESTINATION lib/vst3)
trivanta_strip("lib/vst3/${TRIVANTA_PRODUCT}.vst3/Contents/x86_64-linux/$<TARGET_FILE_NAME:Trivanta_VST3>")
install(DIRECTORY "$<TARGET_FILE_DIR:Trivanta_LV2>" DESTINATION lib/lv2)
trivanta_strip("lib/lv2/${TRIVANTA_PRODUCT}.lv2/$<TARGET_FILE_NAME:Trivanta_LV2>")
install(FILES "$<TARGET_FILE:Trivanta_VST>" DESTINATION lib/vst RENAME "${TRIVANTA_PRODUCT}.so")
trivanta_strip("lib/vst/${TRIVANTA_PRODUCT}.so")
install(PROGRAMS "$<TARGET_FILE:Trivanta_Standalone>" DESTINATION bin RENAME "${TRIVANTA_PACKAGE}")
trivanta_strip("bin/${TRIVANTA_PACKAGE}")

install(FILES "${TRIVANTA_PACKAGING_DIR}/trivanta.desktop" DESTINATION share/applications)
execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${TRIVANTA_ART_DIR}/render.py" --list-icons
    OUTPUT_VARIABLE TRIVANTA_ICON OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
install(FILES "${TRIVANTA_ART_OUT}/${TRIVANTA_ICON}" DESTINATION share/icons/hicolor/256x256/apps
        RENAME "${TRIVANTA_PACKAGE}.png")

# Debian's documents: the copyright file, the changelog and the manual page,
# the last two compressed as Debian policy wants them (gzip -9n: no name or
# time in the header).
find_program(TRIVANTA_GZIP gzip REQUIRED)
function(trivanta_gzip source output)
    execute_process(COMMAND "${TRIVANTA_GZIP}" -9nc "${source}" OUTPUT_FILE "${output}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

set(ENV{SOURCE_DATE_EPOCH} "${TRIVANTA_RELEASE_EPOCH}")
string(TIMESTAMP TRIVANTA_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
unset(ENV{SOURCE_DATE_EPOCH})
configure_file("${TRIVANTA_PACKAGING_DIR}/changelog.in" "${TRIVANTA_PACKAGING_OUT}/changelog" @ONLY)
trivanta_gzip("${TRIVANTA_PACKAGING_OUT}/changelog" "${TRIVANTA_PACKAGING_OUT}/changelog.gz")
trivanta_gzip("${TRIVANTA_PACKAGING_DIR}/${TRIVANTA_PACKAGE}.1" "${TRIVANTA_PACKAGING_OUT}/${TRIVANTA_PACKAGE}.1.gz")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${TRIVANTA_PACKAGING_DIR}/changelog.in" "${TRIVANTA_PACKAGING_DIR}/${TRIVANTA_PACKAGE}.1")
install(FILES "${TRIVANTA_PACKAGING_DIR}/copyright" "${TRIVANTA_PACKAGING_OUT}/changelog.gz"
        DESTINATION "share/doc/${TRIVANTA_PACKAGE}")
install(FILES "${TRIVANTA_PACKAGING_OUT}/${TRIVANTA_PACKAGE}.1.gz" DESTINATION share/man/man1)

# The portable archive's own installer, at the top of the folder; it is not
# part of the Debian package (EXCLUDE_FROM_ALL keeps it out of CPack's install).
configure_file("${TRIVANTA_PACKAGING_DIR}/install.sh.in" "${TRIVANTA_PACKAGING_OUT}/install.sh" @ONLY)
install(PROGRAMS "${TRIVANTA_PACKAGING_OUT}/install.sh" DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)

set(TRIVANTA_ARCHIVE_STEM "${TRIVANTA_PACKAGE}-${PROJECT_VERSION}-linux-x86_64")
file(WRITE "${TRIVANTA_PACKAGING_OUT}/artefacts.sh"
    "TRIVANTA_VERSION=${PROJECT_VERSION}\n"
    "TRIVANTA_RELEASE_EPOCH=${TRIVANTA_RELEASE_EPOCH}\n"
    "TRIVANTA_DEB=${TRIVANTA_PACKAGE}_${PROJECT_VERSION}_amd64.deb\n"
    "TRIVANTA_ARCHIVE_STEM=${TRIVANTA_ARCHIVE_STEM}\n"
    "TRIVANTA_ARCHIVE=${TRIVANTA_ARCHIVE_STEM}.tar.gz\n")

# The Debian package. dpkg-shlibdeps finds the libraries the binaries link;
# JUCE opens the X11 libraries at run time (dlopen), which it cannot see, so
# they are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${TRIVANTA_PACKAGE}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${TRIVANTA_COMPANY}")
set(CPACK_PACKAGE_CONTACT "${TRIVANTA_COMPANY} <${TRIVANTA_COMPANY_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TRIVANTA_SUMMARY}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/cpack")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TRIVANTA_WEBSITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The summary is the first line; CPack puts it there.
file(READ "${TRIVANTA_PACKAGING_DIR}/description.txt" CPACK_PACKAGE_DESCRIPTION)
# lintian's overrides travel inside the package, where lintian looks for them;
# the archive has no use for them (a component of the package's own).
install(FILES "${TRIVANTA_PACKAGING_DIR}/lintian-overrides" DESTINATION share/lintian/overrides
        RENAME "${TRIVANTA_PACKAGE}" COMPONENT deb EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};deb;/")
include(CPack)
