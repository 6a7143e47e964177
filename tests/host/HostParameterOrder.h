#pragma once

// The order in which every format lists the nine parameters to a host (the
// VST 2 and VST 3 indices, the CLAP IDs, the LV2 ports after the audio
// ports): what hosts store automation and presets by. Written out here
// rather than taken from the plug-in's own table, so that a change to that
// table's order is a test failure, not a silent change of what hosts see.
namespace HostParameterOrder
{
enum
{
    bypassed,
    hq,
    trimInput,
    gateThr,
    gateRel,
    mixPops,
    mixGhosts,
    trimOut,
    clipOutput
};
} // namespace HostParameterOrder
