/*
 * Maps each Picture value to the bytes, byte count and file name of a PNG compiled in through
 * BinaryData, using a table kept in the enum's order. get decodes a picture through JUCE's
 * ImageCache and fileName returns its name, and both reach the table through entryFor, which
 * checks the index.
 */
#include "Artwork.h"

#include <BinaryData.h>

#include <array>

namespace trivanta::artwork
{

namespace
{
    struct Entry
    {
        const char* data;
        int size;
        const char* name;
    };

// Builds one entry from the BinaryData symbols named after the stem; the stem knob_body gives
// knob_body_png, knob_body_pngSize and the name "knob_body.png".
#define TRIVANTA_PICTURE(stem) Entry { BinaryData::stem##_png, BinaryData::stem##_pngSize, #stem ".png" }

    // In the order of Picture.
    const std::array<Entry, (size_t) Picture::count> entries {{
        TRIVANTA_PICTURE (knob_body), TRIVANTA_PICTURE (knob_pointer), TRIVANTA_PICTURE (knob_cap),
        TRIVANTA_PICTURE (switch_mount), TRIVANTA_PICTURE (switch_lever_down),
        TRIVANTA_PICTURE (switch_lever_centre), TRIVANTA_PICTURE (switch_lever_up),
        TRIVANTA_PICTURE (lamp_yellow_off), TRIVANTA_PICTURE (lamp_yellow_on),
        TRIVANTA_PICTURE (lamp_red_off), TRIVANTA_PICTURE (lamp_red_on),
        TRIVANTA_PICTURE (lamp_green_off), TRIVANTA_PICTURE (lamp_green_on),
        TRIVANTA_PICTURE (lamp_blue_off), TRIVANTA_PICTURE (lamp_blue_on),
        TRIVANTA_PICTURE (link_off), TRIVANTA_PICTURE (link_on),
        TRIVANTA_PICTURE (led_green), TRIVANTA_PICTURE (led_yellow), TRIVANTA_PICTURE (led_red),
        TRIVANTA_PICTURE (dorn_left), TRIVANTA_PICTURE (dorn_right),
        TRIVANTA_PICTURE (pelk_left), TRIVANTA_PICTURE (pelk_right),
        TRIVANTA_PICTURE (cuvo_left), TRIVANTA_PICTURE (cuvo_right),
        TRIVANTA_PICTURE (midside_legend), TRIVANTA_PICTURE (rack_frame),
        TRIVANTA_PICTURE (arrow_left), TRIVANTA_PICTURE (arrow_right),
    }};

#undef TRIVANTA_PICTURE

    const Entry& entryFor (Picture picture)
    {
        const auto index = (size_t) picture;
        jassert (index < entries.size());
        // A value past the table, such as Picture::count, asserts in debug builds and falls back
        // to the first entry in release builds.
        return entries[index < entries.size() ? index : 0];
    }
} // namespace

juce::Image get (Picture picture)
{
    const auto& entry = entryFor (picture);
    // ImageCache keys on the data, so repeated calls for one picture share a single decoded image.
    return juce::ImageCache::getFromMemory (entry.data, entry.size);
}

const char* fileName (Picture picture)
{
    return entryFor (picture).name;
}

} // namespace trivanta::artwork
