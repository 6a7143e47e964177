// Audio through both modules: the same signal, blocks and parameter changes
// through VST 2 processReplacing and VST 3 process() give, bit for bit, what
// QuillanthorpeAudioProcessor::processBlock gives in this process (or gave
// in the Linux run that recorded the reference), also on a thread whose x87
// unit rounds as Windows threads' do.

#include "AudioCases.h"
#include "Vst2Host.h"
#include "Vst3Host.h"
#include "X87Thread.h"

#include <gtest/gtest.h>

namespace
{
using HostTest::AudioCase;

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

    for (const auto& c : HostTest::audioCases())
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

    for (const auto& c : HostTest::audioCases())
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
