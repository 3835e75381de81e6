// The VST2 interface from Debian's clean-room fst headers, with three
// structures declared at the size hosts and plug-ins really pass, which the
// wrapper and host code we build rely on (the fields and their offsets are
// unchanged, only the room at the end differs):
// - the speaker arrangement: fst has an open-ended array; it is sized and
//   copied as a struct with room for eight speakers;
// - the pin properties: fst leaves out the reserved bytes at the end, into
//   which the wrapper's label copy may write its terminator;
// - the event list: fst has an open-ended array; hosts size it as a struct
//   with two event pointers.
//
// Included inside a namespace by the wrappers: nothing here may include
// system headers.

#pragma once

#define FST2VST 1
#define VstSpeakerArrangement VstSpeakerArrangementOpenEnded
#define VstPinProperties VstPinPropertiesUnreserved
#define VstEvents VstEventsOpenEnded
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcpp" // fst's notes to its own authors
#include <pluginterfaces/fst/fst.h>
#pragma GCC diagnostic pop
#undef VstSpeakerArrangement
#undef VstPinProperties
#undef VstEvents

typedef struct
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
} VstSpeakerArrangement;

typedef struct
{
    char label[64];
    int flags;
    int arrangementType;
    char shortLabel[8];
    char future[48];
} VstPinProperties;

typedef struct
{
    int numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
} VstEvents;
