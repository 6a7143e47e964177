// Audio through both modules: the same signal, blocks and parameter changes
// through VST 2 processReplacing and VST 3 process() give, bit for bit, what
// QuillanthorpeAudioProcessor::processBlock gives in this process (or gave
// in the Linux run that recorded the reference), also on a thread whose x87
// unit rounds as Windows threads' do.

#include "HostParameterOrder.h"
#include "Vst2Host.h"
#include "Vst3Host.h"
#include "X87Thread.h"

#include <gtest/gtest.h>

namespace
{
using HostTest::Scenario;

using namespace HostParameterOrder;

struct AudioCase
{
    Scenario scenario;
    bool passesInputThrough; // the plug-in's own "Bypass" is on for every block
};

const AudioCase cases[] {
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

/** The scenario through both modules, each instance made, played and
    closed inside `run` (the calling thread, or one set up as `run` likes). */
template <typename Run>
void expectBothModulesGive (const HostTest::StereoSignal& expected, const AudioCase& c,
                            const HostTest::StereoSignal& input, const std::vector<int>& blocks, Run&& run)
{
    HostTest::StereoSignal vst2, vst3;

    run (
        [&]
        {
        {
            Vst2::Effect effect;
            vst2 = effect.process (c.scenario, input, blocks);
        }

        Vst3::Instance instance;
        vst3 = instance.process (c.scenario, input, blocks);
    });

    EXPECT_EQ (HostTest::firstBitDifference (expected, vst2), "") << "VST 2";
    EXPECT_EQ (HostTest::firstBitDifference (expected, vst3), "") << "VST 3";
}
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

        expectBothModulesGive (expected, c, input, blocks,
                               [] (const auto& work)
                               {
            work();
        });
    }
}

TEST (HostAudio, SameBitsOnAThreadWithX87DoublePrecision)
{
    if (! HostTest::haveX87())
        GTEST_SKIP() << "no x87 unit on this processor";

    const auto input = HostTest::drumSignal (12000);
    const auto blocks = HostTest::unevenBlocks (input.size());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario.name);
        const auto expected = HostTest::processInProcess (c.scenario, input, blocks);

        expectBothModulesGive (expected, c, input, blocks,
                               [] (const auto& work)
                               {
            EXPECT_EQ (HostTest::runOnX87DoublePrecisionThread (work), HostTest::x87DoublePrecision)
                << "the modules changed the thread's x87 control word";
        });
    }
}
