#pragma once

#include "Parameters.h"
#include "dsp/Buffers.h"
#include "dsp/Oversampler.h"
#include "dsp/dynamics/GateBank.h"

#include <array>

/** The signal path: brings a block to the processing rate (four times the
    host rate with HQ on), trims it, splits it with the linked gate into Pops
    (what the gate lets through) and Ghosts (what it removes), mixes the two
    with their gains, applies Boost and the soft clipper, and brings the
    result back to the host rate, in place. Bypassed blocks and silence that
    moves nothing return at once.

    It depends on juce_core and juce_audio_basics only: the plug-in's
    processor, the renderer and the WebAssembly engine all run this one
    chain, each handing it the parameters' values for every block. It does
    not allocate once the block shape is steady.
*/
class ProcessingChain
{
public:
    /** The nine values as the chain reads them, once per block; each
        starts at the parameter's default. */
    struct Settings
    {
        bool bypassed = Parameters::isOn (defaultOf (Parameters::Index::bypassed));
        bool hq = Parameters::isOn (defaultOf (Parameters::Index::hq));
        float trimInput = defaultOf (Parameters::Index::trimInput); // dB
        float gateThr = defaultOf (Parameters::Index::gateThr);     // dB
        float gateRel = defaultOf (Parameters::Index::gateRel);     // ms
        float mixPops = defaultOf (Parameters::Index::mixPops);     // linear gain
        float mixGhosts = defaultOf (Parameters::Index::mixGhosts); // linear gain
        float trimOut = defaultOf (Parameters::Index::trimOut);     // dB ("Boost")
        bool clipOutput = Parameters::isOn (defaultOf (Parameters::Index::clipOutput));

        /** From what the parameters hold, in their order: plain values for
            the continuous ones, the stored 0..1 for the switches. */
        static Settings fromParameterValues (const Parameters::Values& values) noexcept;

    private:
        static constexpr float defaultOf (Parameters::Index index) noexcept
        {
            return Parameters::get (index).defaultValue;
        }
    };

    /** Before the first block, and whenever the host rate changes: back to
        the state endless silence leaves, at this rate and HQ setting. With
        the largest block the host will give and its channel count, every
        buffer, interpolator and gate is made now, for HQ on and off (and for
        the stems when asked), so that no block within them allocates, from
        the first on. A larger block, or another channel count, still works
        and gives the same bits: that block makes what it needs, as prepare
        would have. 0 announces nothing: the first block sizes everything. */
    void prepare (double hostSampleRate, bool hq, int maximumBlockSize = 0, int numChannels = 0,
                  bool withStems = false);

    /** Back to the state endless silence leaves: every gate closed, every
        interpolator silent. */
    void reset();

    /** Brings the oversampling factor and the gate's sample rate in line with
        HQ and the host rate. */
    void updateOversampling (bool hq);

    /** Processes one block in place. With pops and ghosts (each holding the
        same input, in the same shape as buffer), they become what the block
        gives with "Ghosts" at 0 and with "Pops" at 0, bit for bit as chains
        of their own would: one up-interpolation and one gate pass feed the
        three mixes, each stem with down-interpolators of its own. */
    void process (DSP::AudioSampleBuffer& buffer, const Settings& settings, DSP::AudioSampleBuffer* pops = nullptr,
                  DSP::AudioSampleBuffer* ghosts = nullptr);

    /** The oversampling factor the chain runs at: 4 with HQ on, 1 off. */
    static constexpr int factorFor (bool hq) noexcept { return hq ? 4 : 1; }

    /** The gain of a trim given in dB (Trim, Boost): at exactly 0 dB the trim
        is skipped, which is what a gain of 1 does. */
    static float trimGain (float decibels) noexcept;

    /** Whether the gate stands open (its state above one half) after the
        last block: what a meter shows. */
    bool isGateOpen() const noexcept;

    /** The rate the gate bank runs at: the host rate times the factor. */
    double getGateSampleRate() const noexcept { return gateSampleRate; }
    const DSP::Oversampler& getOversampler() const noexcept { return oversampler; }
    const DSP::Dynamics::GateBank& getGateBank() const noexcept { return gateBank; }

private:
    void reserve (int maximumBlockSize, int numChannels, bool withStems);
    void setUpGateBank (const Settings& settings);
    // True when the block is silence that passes through as it is (the gates
    // then only take their steps).
    bool passSilence (const DSP::AudioSampleBuffer& buffer, const Settings& settings, bool withStems);
    void mixOutputs (const Settings& settings, DSP::AudioSampleBuffer* pops, DSP::AudioSampleBuffer* ghosts);
    // True when every interpolation history the block would pass through
    // holds only +0.0.
    bool interpolatorsAreSilent (int numChannels, bool withStems) const noexcept;
    // The input trim of W in place, with the gate's linked key (the largest
    // magnitude across the channels) and the tame check in the same pass.
    void trimAndKey (float inputGain);
    // -W, which the gate works on in the full path: once gated it holds -G.
    void invertForGate();
    // With HQ on the output takes one work sample in four (see the .cpp):
    // true when the block was processed by computing only those, false when
    // it must take the full path (nothing then changed). The stems too,
    // when asked for.
    bool processOutputSamplesOnly (DSP::AudioSampleBuffer& buffer, const Settings& settings,
                                   DSP::AudioSampleBuffer* pops, DSP::AudioSampleBuffer* ghosts);
    // tameInputs: every sample of W and of -G within DSP::tameLimit.
    void splitAndMix (DSP::AudioSampleBuffer& w, bool tameInputs, float popsGain, float ghostsGain, float outputGain,
                      bool clip);
    void splitAndMixInPasses (DSP::AudioSampleBuffer& w, float popsGain, float ghostsGain, float outputGain, bool clip);
    void splitAndMixInOnePass (DSP::AudioSampleBuffer& w, float popsGain, float ghostsGain, float outputGain,
                               bool clip);

    double hostSampleRate = 0.0;

    DSP::AudioSampleBuffer workBuffer;
    DSP::AudioSampleBuffer gateBuffer;
    bool workIsTame = false; // every sample of W within DSP::tameLimit
    float largestKey = 0.0f; // the largest magnitude of W, when workIsTame
    // At the work rate: channel 0 the gate's linked key, channel 1 its gains.
    DSP::AudioSampleBuffer keyBuffer;
    DSP::AudioSampleBuffer scratchBuffer;
    DSP::AudioSampleBuffer popsBuffer;
    DSP::AudioSampleBuffer ghostsBuffer;
    DSP::Dynamics::GateBank gateBank;
    double gateSampleRate = 0.0;
    DSP::Oversampler oversampler;

    // The stems' down-interpolation, and the work buffer each stem is mixed in.
    DSP::Oversampler popsOversampler, ghostsOversampler;
    DSP::AudioSampleBuffer stemWorkBuffer;

    // The block shape everything has been made for.
    int reservedBlockSize = 0, reservedChannels = 0;
    bool reservedStems = false;
};
