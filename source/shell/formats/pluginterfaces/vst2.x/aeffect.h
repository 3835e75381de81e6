// The VST2 interface from Debian's clean-room fst headers, with one change:
// fst declares the speaker arrangement with an open-ended array, while the
// plug-in and host code we build sizes and copies it as a struct with room for
// eight speakers (the layout hosts pass). Declaring it that way keeps every
// read and write inside the allocated size; the fields and their offsets are
// unchanged.
//
// Included inside a namespace by the wrappers: nothing here may include
// system headers.

#pragma once

#define FST2VST 1
#define VstSpeakerArrangement VstSpeakerArrangementOpenEnded
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcpp" // fst's notes to its own authors
#include <pluginterfaces/fst/fst.h>
#pragma GCC diagnostic pop
#undef VstSpeakerArrangement

typedef struct
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
} VstSpeakerArrangement;
