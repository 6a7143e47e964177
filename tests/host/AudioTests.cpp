// Audio through both modules: the same signal, blocks and parameter changes
// through VST 2 processReplacing and VST 3 process() give, bit for bit, what
// QuillanthorpeAudioProcessor::processBlock gives in this process.

#include "Vst2Host.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

namespace
{
using HostTest::Scenario;

// Parameter indices.
enum { bypassed, hq, trimInput, gateThr, gateRel, mixPops, mixGhosts, trimOut, clipOutput };

struct AudioCase
{
    Scenario scenario;
    bool passesInputThrough;   // the plug-in's own "Bypass" is on for every block
};

const AudioCase cases[] {
    { { "HQ on, threshold and ghosts change between blocks",
        { { 3, gateThr, 0.75f }, { 3, mixGhosts, 0.2f } } }, false },
    { { "HQ off, release, pops and boost change between blocks",
        { { 0, hq, 0.0f }, { 2, gateRel, 0.6f }, { 7, mixPops, 0.3f }, { 7, trimOut, 0.25f } } }, false },
    { { "HQ switched off and on again, input trim, clipper off",
        { { 0, trimInput, 0.7f }, { 0, clipOutput, 0.0f }, { 4, hq, 0.0f }, { 8, hq, 1.0f } } }, false },
    { { "plug-in Bypass switched on and off between blocks",
        { { 5, bypassed, 1.0f }, { 9, bypassed, 0.0f }, { 9, gateThr, 0.9f } } }, false },
    { { "plug-in Bypass on", { { 0, bypassed, 1.0f } } }, true },
};
} // namespace

TEST (HostAudio, BothModulesMatchTheProcessorBitForBit)
{
    const auto input = HostTest::drumSignal (12000);
    const auto blocks = HostTest::unevenBlocks (input.size());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario.name);

        const auto expected = HostTest::processInProcess (c.scenario, input, blocks);

        if (c.passesInputThrough)
            EXPECT_EQ (HostTest::firstBitDifference (input, expected), "");
        else
            EXPECT_NE (HostTest::firstBitDifference (input, expected), "") << "the scenario must change the signal";

        {
            Vst2::Effect effect;
            EXPECT_EQ (HostTest::firstBitDifference (expected, effect.process (c.scenario, input, blocks)), "") << "VST 2";
        }

        {
            Vst3::Instance instance;
            EXPECT_EQ (HostTest::firstBitDifference (expected, instance.process (c.scenario, input, blocks)), "") << "VST 3";
        }
    }
}
