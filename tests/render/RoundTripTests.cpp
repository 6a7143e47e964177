// What the renderer writes is what it read, where the settings leave the audio
// unchanged: every integer code of a WAV, AIFF, CAF or FLAC file, 8 to 32 bits,
// one to six channels, and every float sample, come back as they went in,
// through --bypass and through the unity settings. Processed samples round to
// the nearest code. Files are made and read here with libsndfile's integer
// calls, which move codes without any scaling.
#include "RenderToolSupport.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
using namespace RenderTest;

struct Format
{
    const char* name;
    int format;      // libsndfile's format code
    int bits;        // 0 for float
    const char* in;  // the input file's extension
    const char* out; // the output's: the same container, or WAV for CAF (the renderer writes no CAF)
};

// A table laid out by hand:
// clang-format off
const Format roundTripFormats[] {
    { "WAV 8-bit",    SF_FORMAT_WAV  | SF_FORMAT_PCM_U8, 8,  "wav",  "wav" },
    { "WAV 16-bit",   SF_FORMAT_WAV  | SF_FORMAT_PCM_16, 16, "wav",  "wav" },
    { "WAV 24-bit",   SF_FORMAT_WAV  | SF_FORMAT_PCM_24, 24, "wav",  "wav" },
    { "WAV 32-bit",   SF_FORMAT_WAV  | SF_FORMAT_PCM_32, 32, "wav",  "wav" },
    { "WAV float",    SF_FORMAT_WAV  | SF_FORMAT_FLOAT,  0,  "wav",  "wav" },
    { "AIFF 8-bit",   SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 8,  "aiff", "aiff" },
    { "AIFF 16-bit",  SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16, "aiff", "aiff" },
    { "AIFF 24-bit",  SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24, "aiff", "aiff" },
    { "AIFF 32-bit",  SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 32, "aiff", "aiff" },
    { "AIFF float",   SF_FORMAT_AIFF | SF_FORMAT_FLOAT,  0,  "aiff", "aiff" },
    { "CAF 8-bit",    SF_FORMAT_CAF  | SF_FORMAT_PCM_S8, 8,  "caf",  "wav" },
    { "CAF 16-bit",   SF_FORMAT_CAF  | SF_FORMAT_PCM_16, 16, "caf",  "wav" },
    { "CAF 24-bit",   SF_FORMAT_CAF  | SF_FORMAT_PCM_24, 24, "caf",  "wav" },
    { "CAF 32-bit",   SF_FORMAT_CAF  | SF_FORMAT_PCM_32, 32, "caf",  "wav" },
    { "FLAC 8-bit",   SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, 8,  "flac", "flac" },
    { "FLAC 16-bit",  SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16, "flac", "flac" },
    { "FLAC 24-bit",  SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24, "flac", "flac" },
};
// clang-format on

// Integer codes of a `bits`-bit file: the extremes, a step either side of half
// scale, the smallest codes, then loud bursts and quiet noise that the gate
// opens and closes on (the unity settings then run every gain from 0 to 1),
// at full scale where the bursts peak. 32-bit codes keep the 24 significant
// bits a float sample holds: their step is 256 (the largest and smallest
// codes, which read as +-1.0, stay as they are).
std::vector<juce::int64> codes (int bits, int frames, int channels)
{
    const auto top = (juce::int64) 1 << (bits - 1);
    const auto half = top / 2;
    const auto step = bits == 32 ? (juce::int64) 256 : (juce::int64) 1;
    const std::vector<juce::int64> edges { top - 1,     -top,  top - step,   -top + step,  half, half + step,
                                           half - step, -half, -half - step, -half + step, 1,    -1,
                                           0,           2,     -2,           step,         -step };
    std::vector<juce::int64> values;
    juce::Random random (bits * 100 + channels);

    for (int i = 0; i < frames; ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            if (i < (int) edges.size())
            {
                values.push_back (edges[(size_t) ((i + c) % (int) edges.size())]);
                continue;
            }

            const bool loud = (i / 400) % 2 == 0;
            const auto level = loud ? std::sin (0.013 * i + c) : 0.004 * (random.nextDouble() * 2.0 - 1.0);
            const auto code = (juce::int64) std::llround (level * (double) top / (double) step) * step;
            values.push_back (juce::jlimit (-top, top - 1, code));
        }
    }

    return values;
}

// A float file's samples: the integer signal's levels, and +-1, beyond full
// scale, the smallest normal and subnormal floats, -0.
std::vector<float> floats (int frames, int channels)
{
    std::vector<float> values;
    const std::vector<float> edges {
        1.0f,  -1.0f, 1.5f,       -2.0f, std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
        -0.0f, 0.5f,  0.49999997f
    };

    for (auto code : codes (24, frames, channels))
        values.push_back ((float) code / 8388608.0f);

    for (size_t i = 0; i < edges.size() && i < values.size(); ++i)
        values[i] = edges[i];

    return values;
}

bool writeFile (const juce::File& file, const Format& format, int channels, int frames)
{
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = format.format;
    auto* out = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);

    if (out == nullptr)
        return false;

    sf_command (out, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    bool written = false;

    if (format.bits == 0)
    {
        // No clipping of float samples: +-1.5 must be stored as they are.
        sf_command (out, SFC_SET_CLIPPING, nullptr, SF_FALSE);
        const auto values = floats (frames, channels);
        written = sf_writef_float (out, values.data(), frames) == frames;
    }
    else
    {
        std::vector<int> leftJustified;

        for (auto code : codes (format.bits, frames, channels))
            leftJustified.push_back ((int) (juce::uint32) ((juce::uint64) code << (32 - format.bits)));

        written = sf_writef_int (out, leftJustified.data(), frames) == frames;
    }

    sf_close (out);
    return written;
}

struct Contents
{
    int format = 0, channels = 0;
    std::vector<int> codes;     // integer files: left-justified codes
    std::vector<float> samples; // float files
};

Contents readFile (const juce::File& file)
{
    Contents contents;
    SF_INFO info {};
    auto* in = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (in == nullptr)
        return contents;

    contents.format = info.format;
    contents.channels = info.channels;
    const auto count = (size_t) (info.frames * info.channels);

    if ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT)
    {
        contents.samples.resize (count);
        sf_readf_float (in, contents.samples.data(), info.frames);
    }
    else
    {
        contents.codes.resize (count);
        sf_readf_int (in, contents.codes.data(), info.frames);
    }

    sf_close (in);
    return contents;
}

// 8-bit samples are unsigned in WAV and signed in the other containers.
int eightBitFormat (const Format& format)
{
    if (format.bits != 8)
        return 0;

    return juce::String (format.out) == "wav" ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
}

// Float samples compared as bits (-0 is not +0), or as values (-0 is +0).
bool sameSamples (const std::vector<float>& a, const std::vector<float>& b, bool asBits)
{
    if (asBits)
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;

    return a == b;
}
} // namespace

TEST_F (RenderTool, UnchangedAudioIsWrittenBackAsItWasRead)
{
    constexpr int frames = 3000;
    const std::vector<const char*> unity { "--pops",  "1", "--ghosts", "1",   "--trim", "0",
                                           "--boost", "0", "--hq",     "off", "--clip", "off" };
    // The web engine's tests (tests/web) take the same table: with
    // QUILLANTHORPE_ROUND_TRIP_FILES naming a folder, the inputs go there too.
    const auto* copyTo = std::getenv ("QUILLANTHORPE_ROUND_TRIP_FILES");
    int renders = 0;

    for (const auto& format : roundTripFormats)
    {
        for (const int channels : { 1, 2, 6 })
        {
            const auto name =
                juce::String (format.name).replaceCharacter (' ', '-') + "-" + juce::String (channels) + "ch";
            const auto input = name + "." + format.in;
            SCOPED_TRACE (input);
            ASSERT_TRUE (writeFile (file (input), format, channels, frames));

            if (copyTo != nullptr)
            {
                ASSERT_TRUE (file (input).copyFileTo (juce::File (copyTo).getChildFile (input)));
            }

            const auto expected = readFile (file (input));
            ASSERT_EQ (expected.channels, channels);

            for (const auto& settings : { std::vector<const char*> { "--bypass" }, unity })
            {
                const bool bypass = settings.size() == 1;
                const auto outputName = "out." + juce::String (format.out);
                juce::StringArray arguments { input, outputName, "--quiet", "--force" };

                for (const auto* argument : settings)
                    arguments.add (argument);

                SCOPED_TRACE (arguments.joinIntoString (" "));
                const auto result = run (arguments);
                ASSERT_EQ (result.exitCode, 0) << result.output;
                ++renders;

                const auto output = readFile (file (outputName));
                EXPECT_EQ (output.channels, channels);
                EXPECT_EQ (output.format & SF_FORMAT_SUBMASK,
                           eightBitFormat (format) != 0 ? eightBitFormat (format)
                                                        : (expected.format & SF_FORMAT_SUBMASK));
                EXPECT_TRUE (output.codes == expected.codes) << "an integer code changed";
                // The split adds +0 to a -0 sample: the unity settings give it back as +0.
                EXPECT_TRUE (sameSamples (output.samples, expected.samples, bypass)) << "a float sample changed";
            }
        }
    }

    EXPECT_EQ (renders, 17 * 3 * 2);
}

// 32-bit codes beyond the 24 significant bits a float holds come back as the
// nearest code a float holds; the largest code, which reads as +1.0, stays.
TEST_F (RenderTool, ThirtyTwoBitCodesKeepTwentyFourSignificantBits)
{
    struct Case
    {
        juce::int64 code, expected;
    };
    const Case cases[] {
        { 0x12345679, 0x12345680 },                                       // between floats 32 apart: to the nearer
        { 0x7fffffff, 0x7fffffff },                                       // reads as +1.0, the largest code
        { -0x7fffffff - 1, -0x7fffffff - 1 }, { 0x00ffffff, 0x00ffffff }, // 24 bits: exact
        { 0x01000001, 0x01000000 },                                       // 25 bits, a tie: to the even float
        { 0x01000003, 0x01000004 },           { -0x01000003, -0x01000004 },
    };

    std::vector<int> values;

    for (const auto& c : cases)
        values.push_back ((int) c.code);

    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_32;
    auto* out = sf_open (file ("in.wav").getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    ASSERT_NE (out, nullptr);
    ASSERT_EQ (sf_writef_int (out, values.data(), (sf_count_t) values.size()), (sf_count_t) values.size());
    sf_close (out);

    const auto result = run ({ "in.wav", "out.wav", "--bypass", "--quiet" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto output = readFile (file ("out.wav"));
    ASSERT_EQ (output.codes.size(), std::size (cases));

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (output.codes[i], (int) cases[i].expected) << std::hex << cases[i].code;
}
