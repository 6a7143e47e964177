// The VST 2 bank header ("CcnK" ... "FBCh") that JUCE's VST 3 wrapper writes in
// front of the state chunk when the VST 3 plug-in can replace its VST 2 version.
// fst does not describe it. Every field is a 32-bit integer stored big-endian
// by the writer; the chunk follows the 160-byte header.
//
// JUCE includes this file inside `namespace Vst2`.

#pragma once

struct fxBank
{
    int chunkMagic;      // 'CcnK'
    int byteSize;        // size of everything after this field
    int fxMagic;         // 'FBCh': the bank holds one opaque chunk
    int version;
    int fxID;            // the plug-in's unique ID
    int fxVersion;       // the plug-in's version code
    int numPrograms;
    int currentProgram;
    char future[124];

    union
    {
        struct
        {
            int size;    // chunk size in bytes
            char chunk[4];
        } data;
    } content;
};

static_assert (sizeof (int) == 4, "fxBank fields are 32-bit");
static_assert (__builtin_offsetof (fxBank, content) == 156, "the chunk size ends the 160-byte header");
