#include "ProcessingChain.h"

#include "dsp/Decibels.h"
#include "dsp/Exactness.h"

#include <cmath>
#include <cstdint>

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

    trimAndInvert (trimGain (settings.trimInput));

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

// The input trim, and the inverted copy that the gate works on, keyed by
// itself: once gated it holds -G, the negated gated signal.
void ProcessingChain::trimAndInvert (float inputGain)
{
    const auto numChannels = workBuffer.getNumChannels();
    const auto length = workBuffer.getNumSamples();
    gateBuffer.setSize (numChannels, length, false, false, true);

    // The samples of W are checked against the tame limit as they are
    // written (for splitAndMix), as DSP::allTame checks them.
    const auto limitBits = DSP::tameLimitBits();
    std::int32_t beyond = 0;
    const bool unity = inputGain == 1.0f; // the gain withGain leaves samples alone for

    DSP::Buffers::withGain (inputGain,
                            [&] (auto inputTerm)
                            {
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* w = workBuffer.getWritePointer (channel);
            auto* g = gateBuffer.getWritePointer (channel);

            for (int i = 0; i < length; ++i)
            {
                const auto trimmed = inputTerm (w[i]);

                // A trim of 0 dB leaves W as it is: nothing to write back.
                if (! unity)
                    w[i] = trimmed;

                g[i] = trimmed * -1.0f;
                beyond |= DSP::beyondTame (trimmed, limitBits);
            }
        }
    });

    workIsTame = beyond == 0;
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
