// The analysis library on its own, without the renderer: the key it measures
// is the one the gate compares (checked against the processing chain's own
// gate), the split of note levels on tables of levels, and the whole
// analysis on synthesised notes of two levels, with the threshold the
// renderer and the web engine then take from it.
#include "analysis/Analysis.h"

#include "ProcessingChain.h"
#include "dsp/Decibels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 44100.0;

// A decaying 300 Hz tone of the given peak at each onset, silence between,
// on two channels (the right one 6 dB down).
juce::AudioBuffer<float> notes (const std::vector<std::pair<int, float>>& onsetsAndPeaks, int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();

    for (const auto& [onset, peak] : onsetsAndPeaks)
        for (int i = 0; i < 4000 && onset + i < length; ++i)
        {
            const auto value = (double) peak * std::exp (-(double) i / 600.0)
                * std::sin (2.0 * juce::MathConstants<double>::pi * 300.0 * i / rate);
            buffer.setSample (0, onset + i, (float) value);
            buffer.setSample (1, onset + i, (float) (0.5 * value));
        }

    return buffer;
}

// Whether the chain's gate opens anywhere in the signal at this threshold:
// the Pops stem (Ghosts at 0) holds anything.
bool gateOpens (const juce::AudioBuffer<float>& input, bool hq, float thresholdDb)
{
    ProcessingChain chain;
    chain.prepare (rate, hq, input.getNumSamples(), input.getNumChannels());
    ProcessingChain::Settings settings;
    settings.hq = hq;
    settings.gateThr = thresholdDb;
    settings.mixGhosts = 0.0f;
    settings.clipOutput = false;
    auto buffer = input;
    chain.process (buffer, settings);
    return buffer.getMagnitude (0, buffer.getNumSamples()) > 0.0f;
}

Analysis::NoteLevel note (double time, double ownDb, double keyDb) { return { time, ownDb, keyDb, -200.0, false }; }
} // namespace

// "A peak found here is a peak the gate sees": a threshold a hair under the
// largest key value opens the real gate, one at it does not (the gate opens
// only above its threshold), with HQ on and off.
TEST (AnalysisKey, IsWhatTheGateCompares)
{
    const auto input = notes ({ { 1000, 0.3f } }, 8000);

    for (const bool hq : { true, false })
    {
        SCOPED_TRACE (hq);
        Analysis::GateKey key;
        key.prepare (rate, hq, 0.0f, 2, input.getNumSamples());
        std::vector<float> values ((size_t) input.getNumSamples());
        key.process (input, input.getNumSamples(), values.data());
        const auto peak = *std::max_element (values.begin(), values.end());
        ASSERT_GT (peak, 0.25f);

        // The dB value whose gain is the peak, and the next float either side.
        auto thresholdDb = (float) (20.0 * std::log10 ((double) peak));

        while (DSP::Decibels::decibelsToGain (thresholdDb) < peak)
            thresholdDb = std::nextafter (thresholdDb, 1.0f);

        while (DSP::Decibels::decibelsToGain (std::nextafter (thresholdDb, -100.0f)) >= peak)
            thresholdDb = std::nextafter (thresholdDb, -100.0f);

        EXPECT_FALSE (gateOpens (input, hq, thresholdDb)) << "threshold at the peak, " << thresholdDb << " dB";
        EXPECT_TRUE (gateOpens (input, hq, thresholdDb - 0.01f)) << "threshold under the peak";
    }
}

TEST (AnalysisSplit, LevelTablesSplitAsTheyAreBuilt)
{
    struct Case
    {
        const char* name;
        std::vector<Analysis::NoteLevel> notes;
        bool clear;
        bool suggests;
    };

    const Case cases[] {
        { "ghost notes near -30 dB, hits near -8 dB",
          { note (0.5, -31, -30.5), note (1.0, -8, -7.5), note (1.5, -29, -28.8), note (2.0, -9, -8.6),
            note (2.5, -30, -29.7), note (3.0, -7, -6.9) },
          true,
          true },
        { "one population, evenly spread",
          { note (0.5, -30, -30), note (1.0, -27, -27), note (1.5, -24, -24), note (2.0, -21, -21),
            note (2.5, -18, -18), note (3.0, -15, -15) },
          false,
          false },
        { "a ghost note riding a tail above the quietest hit's key",
          { note (0.5, -31, -30.5), note (1.0, -8, -9.0), note (1.5, -29, -7.5), note (2.0, -9, -8.6),
            note (2.5, -30, -29.7), note (3.0, -7, -6.9) },
          true,
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto split = Analysis::splitLevels (c.notes);
        EXPECT_EQ (split.clear, c.clear) << split.reason;
        EXPECT_EQ (split.thresholdDb.has_value(), c.suggests) << split.reason;

        if (split.thresholdDb.has_value())
        {
            // Between the loudest ghost note's key and the quietest hit's,
            // on a 0.1 dB step.
            EXPECT_GT (*split.thresholdDb, split.windowLowDb);
            EXPECT_LT (*split.thresholdDb, split.windowHighDb);
            EXPECT_NEAR (*split.thresholdDb * 10.0, std::round (*split.thresholdDb * 10.0), 1e-9);
            EXPECT_TRUE (split.reason.isEmpty()) << split.reason;
        }
        else
        {
            EXPECT_FALSE (split.reason.isEmpty());
        }
    }

    // The riding ghost note is named as a conflict.
    const auto riding = Analysis::splitLevels (cases[2].notes);
    EXPECT_NE (std::find (riding.conflicts.begin(), riding.conflicts.end(), 2), riding.conflicts.end());
}

// Notes of two levels, block by block: every note found at its onset, the
// split between the levels, and the threshold a render takes; a file of one
// level gives --threshold auto the renderer's refusal.
TEST (LevelAnalyser, FindsEveryNoteAndSuggestsTheThresholdBetweenTheirLevels)
{
    std::vector<std::pair<int, float>> played;

    for (int i = 0; i < 12; ++i)
        played.push_back ({ 2000 + i * 9000, i % 2 == 0 ? 0.6f : 0.03f });

    const auto input = notes (played, 2000 + 12 * 9000 + 4000);
    Analysis::LevelAnalyser analyser (rate, 2, true, 0.0f, 512);

    for (int start = 0; start < input.getNumSamples(); start += 512)
    {
        const auto n = juce::jmin (512, input.getNumSamples() - start);
        juce::AudioBuffer<float> block (2, 512);
        block.clear();

        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, start, n);

        analyser.process (block, n);
    }

    const auto analysis = analyser.finish();
    ASSERT_EQ (analysis.hits.size(), played.size());

    for (size_t i = 0; i < played.size(); ++i)
        EXPECT_NEAR ((double) analysis.hits[i].start, (double) played[i].first, 64.0) << "note " << i;

    ASSERT_TRUE (analysis.split.thresholdDb.has_value()) << analysis.split.reason;
    const auto quiet = 20.0 * std::log10 (0.03), loud = 20.0 * std::log10 (0.6);
    EXPECT_GT (*analysis.split.thresholdDb, quiet);
    EXPECT_LT (*analysis.split.thresholdDb, loud);

    const auto choice = Analysis::chooseThreshold (analysis, true, "two-levels.wav");
    EXPECT_TRUE (choice.refusal.isEmpty());
    ASSERT_TRUE (choice.thresholdDb.has_value());
    EXPECT_EQ (*choice.thresholdDb, (float) *analysis.split.thresholdDb);

    // One level only: nothing to split.
    Analysis::LevelAnalysis flat = analysis;
    flat.split = Analysis::splitLevels ({ note (0.5, -20, -20), note (1.0, -20.5, -20.5), note (1.5, -19.8, -19.8) });
    const auto refused = Analysis::chooseThreshold (flat, true, "flat.wav");
    EXPECT_FALSE (refused.thresholdDb.has_value());
    EXPECT_TRUE (refused.refusal.startsWith ("--threshold auto: no threshold suggested for flat.wav: "))
        << refused.refusal;
    EXPECT_TRUE (Analysis::chooseThreshold (flat, false, "flat.wav").refusal.isEmpty());
}
