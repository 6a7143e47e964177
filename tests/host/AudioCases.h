#pragma once

// The scenarios every format's audio is checked on, against the processor
// run in this process: parameter changes between blocks, HQ switched inside
// the stream, and the plug-in's own Bypass.

#include "HostParameterOrder.h"
#include "HostSupport.h"

namespace HostTest
{
struct AudioCase
{
    Scenario scenario;
    bool passesInputThrough; // the plug-in's own "Bypass" is on for every block
};

inline const std::vector<AudioCase>& audioCases()
{
    using namespace HostParameterOrder;

    static const std::vector<AudioCase> cases {
        { { "HQ on, threshold and ghosts change between blocks", { { 3, gateThr, 0.75f }, { 3, mixGhosts, 0.2f } } },
          false },
        { { "HQ off, release, pops and boost change between blocks",
            { { 0, hq, 0.0f }, { 2, gateRel, 0.6f }, { 7, mixPops, 0.3f }, { 7, trimOut, 0.25f } } },
          false },
        { { "HQ switched off and on again, input trim, clipper off",
            { { 0, trimInput, 0.7f }, { 0, clipOutput, 0.0f }, { 4, hq, 0.0f }, { 8, hq, 1.0f } } },
          false },
        { { "plug-in Bypass switched on and off between blocks",
            { { 5, bypassed, 1.0f }, { 9, bypassed, 0.0f }, { 9, gateThr, 0.9f } } },
          false },
        { { "plug-in Bypass on", { { 0, bypassed, 1.0f } } }, true },
    };
    return cases;
}
} // namespace HostTest
