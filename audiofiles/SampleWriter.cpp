#include "SampleWriter.h"

namespace AudioFiles
{
juce::String nameOf (Depth depth)
{
    switch (depth)
    {
        case Depth::pcm16: return "16";
        case Depth::pcm24: return "24";
        case Depth::pcm32: return "32";
        case Depth::float32: return "float";
        case Depth::asInput: break;
    }

    return {};
}

OutputFormat chooseOutputFormat (const juce::File& target, const AudioInput& input, Depth depth, juce::String& error)
{
    const auto extension = target.getFileExtension().toLowerCase();
    int container = 0;
    juce::String name;

    if (extension == ".wav")
        container = SF_FORMAT_WAV, name = "WAV file";
    else if (extension == ".aif" || extension == ".aiff")
        container = SF_FORMAT_AIFF, name = "AIFF file";
    else if (extension == ".flac")
        container = SF_FORMAT_FLAC, name = "FLAC file";

    if (container == 0)
    {
        error = "cannot tell the format of " + target.getFullPathName()
            + ": the name must end in .wav, .aif, .aiff or .flac";
        return {};
    }

    // What the samples are: asked for, or the input's.
    const bool asked = depth != Depth::asInput;
    const bool isFloat = asked ? depth == Depth::float32 : input.isFloatingPoint();
    int bits = 32;

    if (! isFloat)
        bits = depth == Depth::pcm16       ? 16
            : depth == Depth::pcm24        ? 24
            : depth == Depth::pcm32        ? 32
            : input.getBitsPerSample() > 0 ? input.getBitsPerSample()
                                           : 24;

    // FLAC holds integers of up to 24 bits: the refusal names what works.
    if (container == SF_FORMAT_FLAC && (isFloat || bits > 24))
    {
        const auto what = isFloat ? juce::String ("32-bit float samples") : juce::String ("32-bit samples");
        const auto why =
            asked ? "--bits " + nameOf (depth) : juce::String (isFloat ? "the input is float" : "the input's");
        error = name + " cannot hold " + (asked || isFloat ? what + " (" + why + ")" : "the input's 32-bit samples")
            + "; it takes 16 and 24 bits: add --bits 24, or write a .wav or .aif file";
        return {};
    }

    OutputFormat result;
    result.bitsPerSample = bits;
    result.isFloat = isFloat;

    if (isFloat)
        result.format = container | SF_FORMAT_FLOAT;
    else
        switch (bits)
        {
            case 8:
                result.format = container | (container == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8);
                break;
            case 16: result.format = container | SF_FORMAT_PCM_16; break;
            case 24: result.format = container | SF_FORMAT_PCM_24; break;
            default: result.format = container | SF_FORMAT_PCM_32; break;
        }

    return result;
}

namespace
{
// A float sample as the integer code of a bitsPerSample-bit file, left-justified
// in 32 bits as libsndfile takes integers (it keeps the top bits). Reading
// scales a code by 1 / 2^(bits - 1), as libsndfile does: this scales by
// 2^(bits - 1), so that every sample read from an integer file is written back
// as the code it came from. Samples between codes round to the nearest one;
// +1.0 and above give the largest code, -1.0 and below the smallest, a NaN
// (from a float input that holds one) 0. The product is exact in double
// precision, so the result is the same everywhere.
int toLeftJustified (float sample, int bitsPerSample) noexcept
{
    const auto scale = (double) ((juce::int64) 1 << (bitsPerSample - 1));
    const auto largest = scale - 1.0;
    const auto code = (double) sample * scale;

    if (code != code)
        return 0;

    const auto clamped = code >= largest ? largest : code <= -largest - 1.0 ? -largest - 1.0 : code;
    return (int) ((juce::uint32) juce::roundToInt (clamped) << (32 - bitsPerSample));
}
} // namespace

SampleWriter::SampleWriter (const OutputFormat& outputFormat, double rate, int channels)
    : format (outputFormat), sampleRate (rate), numChannels (channels)
{
}

bool SampleWriter::describe (SF_INFO& info, const juce::String& what, juce::String& error) const
{
    info = {};
    info.samplerate = juce::roundToInt (sampleRate);
    info.channels = numChannels;
    info.format = format.format;

    if (sf_format_check (&info))
        return true;

    error = "cannot write " + what + ": the format does not take " + juce::String (numChannels) + " channels of "
        + juce::String (format.bitsPerSample) + "-bit samples at " + juce::String (sampleRate) + " Hz";
    return false;
}

void SampleWriter::prepare (SNDFILE* file)
{
    sf_command (file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    sf_command (file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    sf_command (file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
}

bool SampleWriter::write (SNDFILE* file, const juce::AudioBuffer<float>& buffer, int numSamples)
{
    jassert (file != nullptr);

    if (numSamples == 0)
        return true;

    const auto count = (size_t) numSamples * (size_t) numChannels;

    if (format.isFloat)
    {
        floats.resize (count);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto* in = buffer.getReadPointer (channel);

            for (int i = 0; i < numSamples; ++i)
                floats[(size_t) (i * numChannels + channel)] = in[i];
        }

        return sf_writef_float (file, floats.data(), numSamples) == numSamples;
    }

    integers.resize (count);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* in = buffer.getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
            integers[(size_t) (i * numChannels + channel)] = toLeftJustified (in[i], format.bitsPerSample);
    }

    return sf_writef_int (file, integers.data(), numSamples) == numSamples;
}
} // namespace AudioFiles
