// Layout of a VST2 bank file holding one opaque chunk, written from the format's
// public description. The VST3 wrapper wraps the saved state in this header so
// that sessions move between the VST2 and VST3 builds.
//
// Included inside a namespace by the wrapper: no includes here.

#pragma once

typedef int VstBankInt32;

/** Bank of programs stored as a single chunk ('CcnK' ... 'FBCh'). All integers
    are big-endian in the file. */
struct fxBank
{
    VstBankInt32 chunkMagic;   // 'CcnK'
    VstBankInt32 byteSize;     // size of the rest of the bank, from fxMagic on
    VstBankInt32 fxMagic;      // 'FBCh': the bank holds one opaque chunk
    VstBankInt32 version;      // bank format version, 1 or 2
    VstBankInt32 fxID;         // the plug-in's unique identifier
    VstBankInt32 fxVersion;    // the plug-in's version code
    VstBankInt32 numPrograms;
    VstBankInt32 currentProgram;
    char future[124];          // reserved, zero

    union
    {
        struct
        {
            VstBankInt32 size; // chunk size in bytes
            char chunk[8];     // chunk data, of the size above
        } data;
    } content;
};
