#include "ProcessingChain.h"

#include "dsp/ChainKernels.h"
#include "dsp/Decibels.h"
#include "dsp/Exactness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// The gate's fixed settings: a 0.01 ms attack, and a floor low enough to be
// exact silence (anything at or below -100 dB converts to a gain of 0).
constexpr float gateAttackMs = 0.01f;
constexpr float gateFloorDb = -140.0f;

// The largest oversampling factor, what the buffers are made for.
constexpr int maximumFactor = ProcessingChain::factorFor (true);
} // namespace

float ProcessingChain::trimGain (float decibels) noexcept
{
    return decibels != 0.0f ? DSP::Decibels::decibelsToGain (decibels) : 1.0f;
}

bool ProcessingChain::isGateOpen() const noexcept
{
    const auto& gates = gateBank.getGates();
    return ! gates.isEmpty() && gates.getUnchecked (0)->getState() > 0.5f;
}

ProcessingChain::Settings ProcessingChain::Settings::fromParameterValues (const Parameters::Values& values) noexcept
{
    using Parameters::Index;
    const auto value = [&values] (Index index)
    {
        return values[Parameters::indexOf (index)];
    };

    Settings settings;
    settings.bypassed = Parameters::isOn (value (Index::bypassed));
    settings.hq = Parameters::isOn (value (Index::hq));
    settings.trimInput = value (Index::trimInput);
    settings.gateThr = value (Index::gateThr);
    settings.gateRel = value (Index::gateRel);
    settings.mixPops = value (Index::mixPops);
    settings.mixGhosts = value (Index::mixGhosts);
    settings.trimOut = value (Index::trimOut);
    settings.clipOutput = Parameters::isOn (value (Index::clipOutput));
    return settings;
}

void ProcessingChain::prepare (double sampleRate, bool hq, int maximumBlockSize, int numChannels, bool withStems)
{
    hostSampleRate = sampleRate;
    reserve (maximumBlockSize, numChannels, withStems);
    reset();
    updateOversampling (hq);
}

// What the first block of this shape would make, made now: the buffers at
// the processing rate with room for HQ (so that switching it allocates
// nothing either), the interpolators and the gates. Made earlier, they are
// the same: closed gates, silent interpolators, buffers every block writes
// before it reads them.
void ProcessingChain::reserve (int maximumBlockSize, int numChannels, bool withStems)
{
    if (maximumBlockSize <= 0 || numChannels <= 0)
        return;

    reservedBlockSize = maximumBlockSize;
    reservedChannels = numChannels;
    reservedStems = withStems;

    const auto workLength = maximumBlockSize * maximumFactor;

    for (auto* buffer : { &workBuffer, &gateBuffer, &scratchBuffer, &popsBuffer, &ghostsBuffer })
        DSP::Buffers::reserve (*buffer, numChannels, workLength);

    DSP::Buffers::reserve (keyBuffer, 2, workLength);

    oversampler.prepareChannels (numChannels);
    gateBank.prepareChannels (numChannels);

    if (withStems)
    {
        DSP::Buffers::reserve (stemWorkBuffer, numChannels, workLength);
        popsOversampler.prepareChannels (numChannels);
        ghostsOversampler.prepareChannels (numChannels);
    }
}

// The state that endless silence leaves: closed gates, silent interpolators.
// What was played before does not reach the next block.
void ProcessingChain::reset()
{
    oversampler.reset();
    popsOversampler.reset();
    ghostsOversampler.reset();
    gateBank.reset();
}

void ProcessingChain::updateOversampling (bool hq)
{
    const auto factor = factorFor (hq);
    oversampler.setup (hostSampleRate, factor);
    popsOversampler.setup (hostSampleRate, factor);
    ghostsOversampler.setup (hostSampleRate, factor);

    if (oversampler.changed)
    {
        oversampler.changed = false;
        gateSampleRate = oversampler.oversampledRate;
    }
}

void ProcessingChain::process (DSP::AudioSampleBuffer& buffer, const Settings& settings, DSP::AudioSampleBuffer* pops,
                               DSP::AudioSampleBuffer* ghosts)
{
    // An empty block has nothing to advance.
    if (settings.bypassed || buffer.getNumSamples() == 0)
        return;

    // A block of another shape than announced (or the first, when none was).
    const bool withStems = pops != nullptr;

    if (buffer.getNumSamples() > reservedBlockSize || buffer.getNumChannels() != reservedChannels
        || (withStems && ! reservedStems))
        reserve (juce::jmax (reservedBlockSize, buffer.getNumSamples()), buffer.getNumChannels(),
                 withStems || reservedStems);

    updateOversampling (settings.hq);
    setUpGateBank (settings);

    if (passSilence (buffer, settings, withStems))
        return;

    oversampler.hostBuffer = &buffer;
    oversampler.workBuffer = &workBuffer;
    oversampler.upsample();

    trimAndKey (trimGain (settings.trimInput));

    if (processOutputSamplesOnly (buffer, settings, pops, ghosts))
        return;

    invertForGate();
    gateBank.process (gateBuffer, gateBuffer);

    mixOutputs (settings, pops, ghosts);

    oversampler.downsample();
}

void ProcessingChain::setUpGateBank (const Settings& settings)
{
    gateBank.setSampleRate ((float) gateSampleRate);
    gateBank.setAttack (gateAttackMs);
    gateBank.setRelease (settings.gateRel);
    gateBank.setThreshold (settings.gateThr);
    gateBank.setFloor (gateFloorDb);
    gateBank.setLinked (true);
}

// Silence goes through the chain like any other block while an
// interpolator still holds samples from before it. Once they hold only
// +0.0, every stage but the gate gives +0.0 and keeps its state (as long
// as no gain is NaN, which would turn +0.0 into NaN; the trims' gains
// are always finite, the mix gains are the parameters' values): only the
// gates go on closing, and the output is the silence itself. Once they
// rest too, the block costs this scan and a step per gate.
bool ProcessingChain::passSilence (const DSP::AudioSampleBuffer& buffer, const Settings& settings, bool withStems)
{
    const auto numChannels = buffer.getNumChannels();

    return DSP::Buffers::isPositiveSilence (buffer) && interpolatorsAreSilent (numChannels, withStems)
        && std::isfinite (settings.mixPops) && std::isfinite (settings.mixGhosts)
        && gateBank.processSilence (numChannels, buffer.getNumSamples() * oversampler.factor);
}

// The stems (when asked for) and the mix, from W and -G, at the work rate;
// the stems are down-interpolated into their buffers here, the mix by the
// caller.
void ProcessingChain::mixOutputs (const Settings& settings, DSP::AudioSampleBuffer* pops,
                                  DSP::AudioSampleBuffer* ghosts)
{
    const auto popsGain = settings.mixPops;
    const auto ghostsGain = settings.mixGhosts;
    const auto outputGain = trimGain (settings.trimOut);
    const bool clip = settings.clipOutput;
    // -G is -W times gains: no larger than W when the gains lie within 0..1
    // (the gate bank knows), and then tame when W is.
    const bool tameInputs =
        workIsTame && (gateBank.lastGainsWithinUnity() || DSP::Buffers::allWithin (gateBuffer, DSP::tameLimit));

    // Each stem is mixed from its own copy of W, with the other gain at 0.
    const auto stem =
        [&] (DSP::Oversampler& stemOversampler, DSP::AudioSampleBuffer& out, float stemPopsGain, float stemGhostsGain)
    {
        DSP::Buffers::copy (workBuffer, stemWorkBuffer);
        splitAndMix (stemWorkBuffer, tameInputs, stemPopsGain, stemGhostsGain, outputGain, clip);
        stemOversampler.hostBuffer = &out;
        stemOversampler.workBuffer = &stemWorkBuffer;
        stemOversampler.downsample();
    };

    if (pops != nullptr)
        stem (popsOversampler, *pops, popsGain, 0.0f);

    if (ghosts != nullptr)
        stem (ghostsOversampler, *ghosts, 0.0f, ghostsGain);

    splitAndMix (workBuffer, tameInputs, popsGain, ghostsGain, outputGain, clip);
}

bool ProcessingChain::interpolatorsAreSilent (int numChannels, bool withStems) const noexcept
{
    return oversampler.hasSilentHistory (numChannels)
        && (! withStems
            || (popsOversampler.hasSilentHistory (numChannels) && ghostsOversampler.hasSilentHistory (numChannels)));
}

namespace
{
bool isNegativeZero (float x) noexcept { return x == 0.0f && std::signbit (x); }

// One branch-free pass over the bits, which the compiler vectorises.
bool anyNegativeZero (const float* x, int count) noexcept
{
    std::uint32_t found = 0;

#pragma GCC unroll 4
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, x + i, sizeof (bits));
        found |= bits == 0x80000000u ? 1u : 0u;
    }

    return found != 0;
}

// Whether every mixed sample stays tame: |Pops| <= 3 |W|, |Ghosts| <= 2 |W|
// (with gate gains within 0..1), scaled by finite gains, with room to spare
// for the roundings.
bool mixStaysTame (const DSP::ChainKernels::Gains& g, float largestW) noexcept
{
    if (! (std::isfinite (g.pops) && std::isfinite (g.ghosts) && std::isfinite (g.output)))
        return false;

    const auto bound = std::abs ((double) g.output)
        * (3.0 * std::abs ((double) g.pops) + 2.0 * std::abs ((double) g.ghosts)) * (double) largestW;
    return bound <= 0.5 * (double) DSP::tameLimit;
}

// HQ off: every work sample is an output sample; the down direction copies
// them and keeps the last four as its history.
void mixEverySample (const DSP::ChainKernels::Gains& g, const float* w, const float* gains, float* out, int count,
                     bool clip, DSP::CatmullRomInterpolator& down) noexcept
{
    DSP::ChainKernels::mixEverySample (g, w, gains, out, count);

    if (clip)
        DSP::Buffers::softClipSamples (out, count);

    down.copied (out, count);
}

// HQ on: output k is the work sample 4k + 1 after every stage (outputGains
// holds the gate's gains there), unless it is -0; the down direction's
// history becomes the block's last four work samples after every stage.
void mixEveryFourth (const DSP::ChainKernels::Gains& g, const float* w, const float* gains, const float* outputGains,
                     float* out, int count, bool clip, DSP::CatmullRomInterpolator& down) noexcept
{
    DSP::ChainKernels::mixEveryFourth (g, w, outputGains, out, count);

    if (clip)
        DSP::Buffers::softClipSamples (out, count);

    // A work sample after every stage, on its own.
    const auto sample = [&] (int i)
    {
        const auto m = DSP::ChainKernels::mixOne (g, w[i], gains[i]);
        return clip ? (float) DSP::Buffers::softClipSample ((double) m) : m;
    };

    if (anyNegativeZero (out, count))
        for (int k = 0; k < count; ++k)
            if (isNegativeZero (out[k]))
                out[k] = DSP::CatmullRomInterpolator::atOffsetZero (sample (4 * k), out[k], sample (4 * k + 2),
                                                                    sample (4 * k + 3));

    const auto last = 4 * count - 4;
    down.tookGroupsOfFour (sample (last), sample (last + 1), sample (last + 2), sample (last + 3));
}
} // namespace

// The input trim, and the gate's linked key: at each sample the largest
// magnitude across the channels, taken channel by channel as the gate bank
// takes it from -W (a NaN never wins; |-x| is |x|).
void ProcessingChain::trimAndKey (float inputGain)
{
    const auto numChannels = workBuffer.getNumChannels();
    const auto length = workBuffer.getNumSamples();
    keyBuffer.setSize (2, length, false, false, true);
    auto* keys = keyBuffer.getWritePointer (0);
    bool beyond = false;
    largestKey = 0.0f;

    // The samples of W are checked against the tame limit as they are
    // written (for the mix), as DSP::allTame checks them; the last
    // channel's pass sees the whole key, and its largest bounds the mix.
    for (int channel = 0; channel < numChannels; ++channel)
        largestKey = DSP::ChainKernels::trimAndKey (workBuffer.getWritePointer (channel), keys, length, inputGain,
                                                    channel == 0, &beyond);

    workIsTame = ! beyond;
}

void ProcessingChain::invertForGate()
{
    const auto numChannels = workBuffer.getNumChannels();
    const auto length = workBuffer.getNumSamples();
    gateBuffer.setSize (numChannels, length, false, false, true);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* w = workBuffer.getReadPointer (channel);
        auto* g = gateBuffer.getWritePointer (channel);

        for (int i = 0; i < length; ++i)
            g[i] = w[i] * -1.0f;
    }
}

//==============================================================================
// With HQ on, the down-interpolation reads each output at offset 0 of the
// curve through four work samples, 4k to 4k + 3: y1 + 0 * (a + ...), which
// is the work sample 4k + 1 itself whenever the four are tame, except that a
// y1 of -0 takes its sign from the rest. So the stages after the gate (the
// split, the mix, Boost and the clipper) need run only at the samples 4k + 1,
// and in full at the block's last four (the interpolator's history) and
// around any output that comes out -0; the gate still runs at every sample,
// its state being a recursion. This holds when:
//   - every sample of W is tame and the mix of tame samples stays tame: with
//     gate gains within 0..1, |-G| <= |W|, |Ghosts| <= 2 |W| and
//     |Pops| <= 3 |W|, which the gains and the block's largest key bound;
//   - the gates are linked and hold the same bits (one recursion gives every
//     channel's gains);
//   - the down-interpolators read whole groups of four from the block's
//     start, as they always do at ratio 4.
// Otherwise the block takes the full path, which gives the same bits.

bool ProcessingChain::processOutputSamplesOnly (DSP::AudioSampleBuffer& buffer, const Settings& settings,
                                                DSP::AudioSampleBuffer* pops, DSP::AudioSampleBuffer* ghosts)
{
    const auto numChannels = buffer.getNumChannels();
    const auto count = buffer.getNumSamples();
    const auto length = workBuffer.getNumSamples();
    const DSP::ChainKernels::Gains g { settings.mixPops, settings.mixGhosts, trimGain (settings.trimOut) };
    auto* keys = keyBuffer.getWritePointer (0);
    auto* gains = keyBuffer.getWritePointer (1);

    // The mix and the stems, each with the other gain at 0, as mixOutputs
    // makes them, each into its own buffer and down-interpolators.
    struct Output
    {
        DSP::AudioSampleBuffer* buffer;
        DSP::Oversampler* oversampler;
        DSP::ChainKernels::Gains gains;
    };
    const Output outputs[] { { pops, &popsOversampler, { g.pops, 0.0f, g.output } },
                             { ghosts, &ghostsOversampler, { 0.0f, g.ghosts, g.output } },
                             { &buffer, &oversampler, g } };

    // Every output's down-interpolators made (the stems' are made by their
    // first full block) and, at ratio 4, reading whole groups.
    const auto downReady = [&] (bool wholeGroups)
    {
        for (const auto& o : outputs)
            if (o.buffer != nullptr
                && (o.oversampler->downInterpolators.size() != numChannels
                    || (wholeGroups && ! o.oversampler->downReadsWholeGroupsOfFour (numChannels))))
                return false;

        return true;
    };

    const bool everySample = oversampler.factor == 1 && length == count && downReady (false);
    const bool everyFourth = oversampler.factor == 4 && length == 4 * count && downReady (true);

    // HQ off needs the one-pass mix's condition (tame inputs and finite
    // gains), HQ on also the mixed samples tame (the stems' gains are a part
    // of the mix's, within the same bound).
    if (! (workIsTame && count > 0 && numChannels > 0 && (everySample || everyFourth)
           && mixStaysTame (g, everyFourth ? largestKey : 0.0f)
           && gateBank.computeLinkedGains (keys, gains, numChannels, length)))
        return false;

    // HQ on: the gains at the samples the output takes, shared by the
    // channels, in the keys' place (the gates have read them).
    auto* outputGains = keys;

    if (everyFourth)
        DSP::ChainKernels::secondOfFours (gains, outputGains, count);

    const bool clip = settings.clipOutput;

    for (const auto& o : outputs)
    {
        if (o.buffer == nullptr)
            continue;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* w = workBuffer.getReadPointer (channel);
            auto* out = o.buffer->getWritePointer (channel);
            auto& down = *o.oversampler->downInterpolators.getUnchecked (channel);

            if (everyFourth)
                mixEveryFourth (o.gains, w, gains, outputGains, out, count, clip, down);
            else
                mixEverySample (o.gains, w, gains, out, count, clip, down);
        }
    }

    return true;
}

// Ghosts = W + (-G), what the gate removed; Pops = W + (-Ghosts), what it let
// through; the two mixed with their gains (scaled Ghosts plus scaled Pops, each
// gain with applyGain's rules), then the output trim and the soft clipper.
void ProcessingChain::splitAndMix (DSP::AudioSampleBuffer& w, bool tameInputs, float popsGain, float ghostsGain,
                                   float outputGain, bool clip)
{
    const auto numChannels = w.getNumChannels();
    const auto length = w.getNumSamples();

    // The separate passes keep their buffers' shapes (and allocations) in
    // step with the block, whichever path runs.
    scratchBuffer.setSize (numChannels, length, false, false, true);
    popsBuffer.setSize (numChannels, length, false, false, true);
    ghostsBuffer.setSize (numChannels, length, false, false, true);

    // One pass per sample does the very operations of the separate passes in
    // their order. Where no infinity or NaN can arise (samples of W and -G at
    // most 1e30 in magnitude, finite gains) their results cannot depend on
    // how the compiler schedules them; otherwise the separate passes run, so
    // that even the sign of a NaN comes out as it always has.
    const bool tame =
        tameInputs && std::isfinite (popsGain) && std::isfinite (ghostsGain) && std::isfinite (outputGain);

    if (tame)
        splitAndMixInOnePass (w, popsGain, ghostsGain, outputGain, clip);
    else
        splitAndMixInPasses (w, popsGain, ghostsGain, outputGain, clip);
}

void ProcessingChain::splitAndMixInPasses (DSP::AudioSampleBuffer& w, float popsGain, float ghostsGain,
                                           float outputGain, bool clip)
{
    DSP::Buffers::copy (w, ghostsBuffer);
    DSP::Buffers::mix (ghostsBuffer, gateBuffer, 1.0f, 1.0f, ghostsBuffer);

    DSP::Buffers::copy (w, popsBuffer);
    DSP::Buffers::copy (ghostsBuffer, scratchBuffer);
    DSP::Buffers::invert (scratchBuffer);
    DSP::Buffers::mix (popsBuffer, scratchBuffer, 1.0f, 1.0f, popsBuffer);

    DSP::Buffers::mix (popsBuffer, ghostsBuffer, popsGain, ghostsGain, w);

    if (outputGain != 1.0f)
        w.applyGain (outputGain);

    if (clip)
        DSP::Buffers::softClip (w);
}

void ProcessingChain::splitAndMixInOnePass (DSP::AudioSampleBuffer& w, float popsGain, float ghostsGain,
                                            float outputGain, bool clip)
{
    const auto numChannels = w.getNumChannels();
    const auto length = w.getNumSamples();

    DSP::Buffers::withGain (ghostsGain,
                            [&] (auto ghostsTerm)
                            {
        DSP::Buffers::withGain (popsGain,
                                [&] (auto popsTerm)
                                {
            DSP::Buffers::withGain (outputGain,
                                    [&] (auto outputTerm)
                                    {
                for (int channel = 0; channel < numChannels; ++channel)
                {
                    auto* d = w.getWritePointer (channel);
                    const auto* minusGated = gateBuffer.getReadPointer (channel);

                    for (int i = 0; i < length; ++i)
                    {
                        const float ghosts = minusGated[i] + d[i];
                        const float minusGhosts = ghosts * -1.0f;
                        const float pops = minusGhosts + d[i];
                        d[i] = outputTerm (ghostsTerm (ghosts) + popsTerm (pops));
                    }

                    // While the channel is still in cache.
                    if (clip)
                        DSP::Buffers::softClipSamples (d, length);
                }
            });
        });
    });
}
