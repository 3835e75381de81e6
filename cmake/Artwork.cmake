# The window's pictures: drawn by resources/art (Python writing SVG), rendered
# to PNG by rsvg-convert and compiled in as BinaryData. The
# faceplates read their control positions from the panels' layout headers.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(TRIVANTA_RSVG_CONVERT rsvg-convert REQUIRED)

set(TRIVANTA_ART_DIR "${CMAKE_SOURCE_DIR}/resources/art")
set(TRIVANTA_ART_OUT "${CMAKE_BINARY_DIR}/artwork")

execute_process(
    COMMAND "${Python3_EXECUTABLE}" "${TRIVANTA_ART_DIR}/render.py" --list
    OUTPUT_VARIABLE TRIVANTA_ART_NAMES
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" TRIVANTA_ART_NAMES "${TRIVANTA_ART_NAMES}")
list(TRANSFORM TRIVANTA_ART_NAMES PREPEND "${TRIVANTA_ART_OUT}/" OUTPUT_VARIABLE TRIVANTA_ART_PNGS)

file(GLOB TRIVANTA_ART_SOURCES CONFIGURE_DEPENDS "${TRIVANTA_ART_DIR}/*.py")
file(GLOB_RECURSE TRIVANTA_LAYOUT_HEADERS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/source/*Layout.h")
# Rendered when CMake configures (JUCE's binary-data step wants the files to
# exist then); a change to the drawing code or a layout header configures
# again, and only pictures whose drawing changed are rendered anew.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TRIVANTA_ART_SOURCES} ${TRIVANTA_LAYOUT_HEADERS})
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "RSVG_CONVERT=${TRIVANTA_RSVG_CONVERT}"
            "${Python3_EXECUTABLE}" "${TRIVANTA_ART_DIR}/render.py" "${TRIVANTA_ART_OUT}"
    COMMAND_ERROR_IS_FATAL ANY)

juce_add_binary_data(TrivantaArtwork
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${TRIVANTA_ART_PNGS})
set_target_properties(TrivantaArtwork PROPERTIES POSITION_INDEPENDENT_CODE ON)
