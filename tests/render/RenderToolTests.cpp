// End-to-end tests of quillanthorpe-render: the built program runs on small
// files made here, and its results are compared with the plug-in's processor
// run in this process the way a host runs it.
#include "plot/PlotLayout.h"
#include "RenderToolSupport.h"
#include "Material.h"
#include "PluginProcessor.h"
#include "state/StateChunk.h"
#include "Vst3PresetFile.h"
#include "FactoryPresets.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

namespace
{
using namespace RenderTest;

// Loud sine bursts with quiet seeded noise between them: material the gate splits.
juce::AudioBuffer<float> makeInput (int channels, int length, double rate)
{
    juce::AudioBuffer<float> buffer (channels, length);
    // The fixed seed gives the same noise in every run, so a failure can be repeated.
    juce::Random random (1234);

    for (int i = 0; i < length; ++i)
    {
        const auto t = (double) i / rate;
        // A burst fills the first 50 ms of every 200 ms; at 44100 Hz that is 2205 samples out of
        // 8820.
        const bool burst = std::fmod (t, 0.2) < 0.05;

        for (int channel = 0; channel < channels; ++channel)
        {
            // Each channel has its own pitch (220, 250, 280 Hz), so swapped or mixed channels show
            // up in the comparison. Tone and noise together peak at 0.72 and fit every integer
            // format unclipped.
            const auto tone = 0.7 * std::sin (6.283185307179586 * (220.0 + 30.0 * channel) * t);
            const auto noise = 0.02 * (random.nextDouble() * 2.0 - 1.0);
            buffer.setSample (channel, i, (float) (burst ? tone + noise : noise));
        }
    }

    return buffer;
}

//==============================================================================
// The reference: the processor run here the way a host runs it.

using Settings = std::map<juce::String, float>; // parameter ID -> value in its unit

// Sets parameters by ID from values in their own units, such as -30 for a threshold in dB.
// Parameters not listed keep the default of a new processor, just as options left off the command
// line should.
void applySettings (juce::AudioProcessor& processor, const Settings& settings)
{
    for (const auto& [id, value] : settings)
    {
        // Without this flag a misspelt ID would be passed over and the test would compare against
        // the default setting.
        bool found = false;

        for (auto* parameter : processor.getParameters())
        {
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
                ranged != nullptr && ranged->paramID == id)
            {
                // Hosts speak in values from 0 to 1, so the value goes through the parameter's own
                // range first.
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (value));
                found = true;
            }
        }

        EXPECT_TRUE (found) << id;
    }
}

juce::AudioBuffer<float> processReference (const juce::AudioBuffer<float>& input, double rate, int blockSize,
                                           const Settings& settings)
{
    // A new processor for each call, so nothing from an earlier render, such as an open gate,
    // reaches this one.
    QuillanthorpeAudioProcessor processor;
    applySettings (processor, settings);
    // The settings are already in place here, before the first block, as they are for a render
    // from the command line.
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        // The last block holds what is left: 10007 samples in blocks of 100 end with a block of 7.
        const auto n = juce::jmin (blockSize, input.getNumSamples() - start);
        // processBlock works in place, so it gets a copy; the caller's input stays as it was and
        // can serve for further references.
        juce::AudioBuffer<float> block (input.getNumChannels(), n);

        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            block.copyFrom (channel, 0, input, channel, start, n);

        processor.processBlock (block, midi);

        for (int channel = 0; channel < input.getNumChannels(); ++channel)
            output.copyFrom (channel, start, block, channel, 0, n);
    }

    // Every output sample stands at the place of its input sample: nothing is shifted for latency
    // and no tail is added, and the renderer's files are held to the same.
    return output;
}

// Bit-exact comparison; reports the first difference.
void expectIdentical (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual,
                      const char* what)
{
    // The loop below reads both buffers by the expected one's size, so a mismatch has to stop
    // here. As in any helper, this ends only the function; the calling test carries on.
    ASSERT_EQ (expected.getNumChannels(), actual.getNumChannels()) << what;
    ASSERT_EQ (expected.getNumSamples(), actual.getNumSamples()) << what;

    // Comparing bytes is stricter than ==, as +0 and -0 count as different, while a NaN equals the
    // same NaN. FAIL() returns at once, so one difference does not flood the log with thousands
    // more.
    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            if (std::memcmp (expected.getReadPointer (channel) + i, actual.getReadPointer (channel) + i, sizeof (float))
                != 0)
                FAIL() << what << ": channel " << channel << " sample " << i << ": expected "
                       << expected.getSample (channel, i) << ", got " << actual.getSample (channel, i);
}

// For the tests below; the functions above take a rate of their own, which hides this one.
constexpr double rate = 44100.0;

//==============================================================================

TEST_F (RenderTool, FloatOutputIsProcessBlockBitForBit)
{
    // Each row says the same thing twice, as command-line options and as parameter values, and the
    // two must be kept in step: --trim is trimInput and --boost is trimOut.
    struct Case
    {
        const char* name;
        // The length is in samples per channel. The block size goes to --block and to the
        // reference alike.
        int channels, length, block;
        juce::StringArray options;
        Settings settings;
    };

    // The lengths are mostly no multiple of the block, so a short last block is covered: 5000
    // samples in blocks of 333 leave 5. The row with --hq on lists no value for hq, so it passes
    // only while on is the default.
    const Case cases[] {
        { "defaults, stereo, default block", 2, 11025, 512, {}, {} },
        { "every parameter, short last block",
          2,
          10007,
          100,
          { "--threshold", "-30", "--release", "40", "--pops", "0.7", "--ghosts", "0.3", "--trim", "3", "--boost", "2",
            "--hq", "off", "--clip", "off" },
          { { "gateThr", -30.0f },
            { "gateRel", 40.0f },
            { "mixPops", 0.7f },
            { "mixGhosts", 0.3f },
            { "trimInput", 3.0f },
            { "trimOut", 2.0f },
            { "hq", 0.0f },
            { "clipOutput", 0.0f } } },
        { "mono", 1, 5000, 333, { "--threshold", "-20" }, { { "gateThr", -20.0f } } },
        { "three channels", 3, 4000, 256, { "--threshold", "-20", "--hq", "on" }, { { "gateThr", -20.0f } } },
        { "bypass", 2, 3000, 512, { "--bypass", "--boost", "12" }, { { "bypassed", 1.0f }, { "trimOut", 12.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = makeInput (c.channels, c.length, rate);
        // 32 bits means float here, so the renderer reads exactly the samples that the reference
        // is given.
        writeAudio (file ("in.wav"), input, rate, 32);

        // All rows share the same two file names, hence --force.
        juce::StringArray arguments {
            "in.wav", "out.wav", "--float", "--force", "--quiet", "--block", juce::String (c.block)
        };
        arguments.addArray (c.options);
        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        // Only success is silent under --quiet; the refusal tests still expect their message.
        EXPECT_TRUE (result.output.isEmpty()) << "--quiet printed: " << result.output;

        const auto output = readAudio (file ("out.wav"));
        ASSERT_TRUE (output.valid);
        EXPECT_TRUE (output.isFloat);
        EXPECT_EQ (output.bits, 32);
        EXPECT_EQ (output.rate, rate);
        expectIdentical (processReference (input, rate, c.block, c.settings), output.samples, c.name);
    }
}

// Each output sample is the code nearest to the processor's float sample
// (ties to the even code), at the input's depth; +1.0 and above give the
// largest code.
juce::AudioBuffer<float> quantised (const juce::AudioBuffer<float>& samples, int bits)
{
    // The number of codes on each side of zero: 32768 at 16 bits, 8388608 at 24.
    const auto scale = std::ldexp (1.0, bits - 1);
    auto result = samples;

    for (int channel = 0; channel < result.getNumChannels(); ++channel)
        for (int i = 0; i < result.getNumSamples(); ++i)
        {
            // At 16 bits a sample of 1.0 scales to 32768 and is limited to 32767, while -1.0 keeps
            // its code of -32768. A sample of 2.5 / 32768 lies between two codes and takes the
            // even one, 2.
            const auto code =
                juce::jlimit (-scale, scale - 1.0, std::nearbyint ((double) samples.getSample (channel, i) * scale));
            // A small negative sample rounds to -0.0, whose bits differ from the +0 read back from
            // an integer file; adding +0.0f turns it into +0. Codes of up to 24 bits fit a float
            // exactly, so the conversion loses nothing.
            result.setSample (channel, i, (float) (code / scale) + 0.0f); // a code of 0 reads as +0
        }

    return result;
}

TEST_F (RenderTool, KeepsBitDepthAndRoundsToTheNearestCode)
{
    // The input's depth is also the depth expected of the output, as no --bits or --float is
    // given.
    struct Case
    {
        const char* input;
        int bits;
        const char* output;
    };

    const Case cases[] {
        { "in.wav", 16, "out.wav" }, { "in.wav", 24, "out.flac" }, { "in.flac", 16, "out.aiff" },
        { "in.aif", 24, "out.wav" }, { "in.wav", 32, "out.wav" }, // float stays float
    };

    const auto source = makeInput (2, 6000, 48000.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.input) + " " + juce::String (c.bits) + " bits -> " + c.output);
        // Several rows write the same names again, so the input is made anew for each and the
        // render below uses --force.
        writeAudio (file (c.input), source, 48000.0, c.bits);
        // The reference must start from what the file holds, not from source: writing at 16 or 24
        // bits has already rounded the samples.
        const auto input = readAudio (file (c.input));
        ASSERT_TRUE (input.valid);

        const auto result = run ({ c.input, c.output, "--force", "--threshold", "-25" });
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto output = readAudio (file (c.output));
        ASSERT_TRUE (output.valid);
        EXPECT_EQ (output.bits, c.bits);
        EXPECT_EQ (output.isFloat, c.bits == 32);
        EXPECT_EQ (output.rate, 48000.0);

        // No --block is given above, so the 512 here has to agree with the renderer's default.
        const auto expected = processReference (input.samples, 48000.0, 512, { { "gateThr", -25.0f } });
        // Float output must match as it is; integer output must match after rounding by the same
        // rule.
        expectIdentical (c.bits == 32 ? expected : quantised (expected, c.bits), output.samples, c.output);
    }
}

TEST_F (RenderTool, EmptyInputGivesEmptyOutputOfTheSameFormat)
{
    // No samples, but still two channels, so the channel count of the output can be checked.
    const juce::AudioBuffer<float> empty (2, 0);

    for (const auto& [name, bits] :
         { std::pair<const char*, int> { "empty.wav", 24 }, { "empty.flac", 16 }, { "empty.aiff", 16 } })
    {
        SCOPED_TRACE (name);
        writeAudio (file (name), empty, rate, bits);
        const auto out = juce::String ("out_") + name;
        // The stems and the picture have to cope with a length of zero as well. --force is needed
        // from the second format on, as the stems folder and empty.png are used again.
        const auto result = run ({ name, out, "--stems", "stems", "--plot", "empty.png", "--force" });
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto output = readAudio (file (out));
        ASSERT_TRUE (output.valid) << "JUCE cannot read the empty output back";
        EXPECT_EQ (output.samples.getNumSamples(), 0);
        EXPECT_EQ (output.samples.getNumChannels(), 2);
        EXPECT_EQ (output.bits, bits);
        EXPECT_EQ (output.rate, rate);
        EXPECT_EQ (readAudio (file ("stems/pops.wav")).samples.getNumSamples(), 0);
        // There is no wave to draw, yet the picture must be a readable image.
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (file ("empty.png")).isValid());
    }
}

TEST_F (RenderTool, StemsAreProcessorsWithTheOtherGainAtZero)
{
    const auto input = makeInput (2, 9000, rate);
    writeAudio (file ("in.wav"), input, rate, 32);

    // --quiet is left out because the printed summary is checked at the end.
    const auto result = run ({ "in.wav", "out.wav", "--stems", "stems", "--float", "--block", "300", "--threshold",
                               "-20", "--release", "30", "--pops", "0.6", "--ghosts", "0.4", "--clip", "off" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    // The same settings as the options above, under their parameter IDs.
    const Settings chosen {
        { "gateThr", -20.0f }, { "gateRel", 30.0f }, { "mixPops", 0.6f }, { "mixGhosts", 0.4f }, { "clipOutput", 0.0f }
    };
    // Only the other part's gain changes. Threshold and release stay, so the gate opens and closes
    // as it does in the full mix and each stem is exactly one side of that split.
    auto popsOnly = chosen;
    popsOnly["mixGhosts"] = 0.0f;
    auto ghostsOnly = chosen;
    ghostsOnly["mixPops"] = 0.0f;

    const auto mix = processReference (input, rate, 300, chosen);
    // The output and the mix stem are two files of the same signal, so one reference serves both.
    expectIdentical (mix, readAudio (file ("out.wav")).samples, "out.wav");
    expectIdentical (mix, readAudio (file ("stems/mix.wav")).samples, "mix.wav");
    expectIdentical (processReference (input, rate, 300, popsOnly), readAudio (file ("stems/pops.wav")).samples,
                     "pops.wav");
    expectIdentical (processReference (input, rate, 300, ghostsOnly), readAudio (file ("stems/ghosts.wav")).samples,
                     "ghosts.wav");

    // The split is real: the bursts are in Pops, the noise between them in Ghosts.
    const auto pops = readAudio (file ("stems/pops.wav")).samples;
    const auto ghosts = readAudio (file ("stems/ghosts.wav")).samples;
    // (The gate closes with its 30 ms release, so Pops fades rather than stops.)
    const auto between = (int) (0.15 * rate); // inside the first gap, 100 ms after the burst
    // The first 40 ms lie inside the first burst, whose tone of 0.7 at a Pops gain of 0.6 should
    // peak near 0.42.
    EXPECT_GT (pops.getMagnitude (0, 0, (int) (0.04 * rate)), 0.3f);
    // The 1000 samples from 150 ms on end at about 173 ms, before the next burst at 200 ms. Noise
    // of 0.02 at a Ghosts gain of 0.4 peaks near 0.008 there.
    EXPECT_GT (ghosts.getMagnitude (0, between, 1000), 0.002f);
    // A factor of ten: the fading rest of Pops must be at least 20 dB below Ghosts.
    EXPECT_LT (pops.getMagnitude (0, between, 1000), 0.1f * ghosts.getMagnitude (0, between, 1000));

    // The summary reports the shares of Pops and Ghosts (without --quiet).
    EXPECT_TRUE (result.output.contains ("Pops") && result.output.contains ("Ghosts")) << result.output;
}

TEST_F (RenderTool, EveryBlockSizeRendersTheSameBits)
{
    // Programmed drums (notes cut off hard, digital silence between them) and
    // the recorded groove: the mix and both stems, and the analysis of the
    // levels, are the same whatever --block hands the processor.
    for (const char* name : { "programmed.wav", "groove.wav" })
    {
        SCOPED_TRACE (name);
        const auto input = TestMaterial::folder().getChildFile (name).getFullPathName();
        // Declared inside the loop over the files, so each file starts with an empty reference and
        // fills it from its own first render.
        std::map<juce::String, juce::MemoryBlock> reference;
        juce::MemoryBlock referenceAnalysis;

        // 512 must stay first, as the first pass becomes the reference and the messages name it. 1
        // hands over single samples; 7 and 1000 are no powers of two.
        for (const int block : { 512, 1, 7, 1000, 4096, 65536 })
        {
            SCOPED_TRACE (block);
            const auto result = run ({ input, "out.wav", "--stems", "stems", "--float", "--force", "--quiet",
                                       "--threshold", "-20", "--block", juce::String (block) });
            ASSERT_EQ (result.exitCode, 0) << result.output;

            // Whole files are compared, headers included, not only the samples.
            std::map<juce::String, juce::MemoryBlock> rendered;
            for (const char* output : { "out.wav", "stems/mix.wav", "stems/pops.wav", "stems/ghosts.wav" })
                file (output).loadFileAsData (rendered[output]);

            // The analysis needs a run of its own, since --analyse is refused together with an
            // output file.
            const auto analysis =
                run ({ input, "--analyse", "--json", "analysis.json", "--quiet", "--block", juce::String (block) });
            ASSERT_EQ (analysis.exitCode, 0) << analysis.output;
            juce::MemoryBlock json;
            file ("analysis.json").loadFileAsData (json);
            // The next analysis runs without --force and would be refused if the file were still
            // there.
            file ("analysis.json").deleteFile();

            if (reference.empty())
            {
                reference = rendered;
                referenceAnalysis = json;
                // Guards against empty analyses that would all agree with each other.
                EXPECT_GT (json.getSize(), 100u);
                continue;
            }

            for (const auto& [output, content] : rendered)
                EXPECT_TRUE (content == reference[output]) << output << " differs from blocks of 512";

            EXPECT_TRUE (json == referenceAnalysis) << "the analysis differs from blocks of 512";
        }
    }
}

//==============================================================================

juce::MemoryBlock chunkOf (const Settings& settings)
{
    // The bytes the plug-in itself saves for these settings, to hold against what --save-preset
    // writes.
    QuillanthorpeAudioProcessor processor;
    applySettings (processor, settings);
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

TEST_F (RenderTool, PresetsRoundTripThePluginsOwnState)
{
    // Without an input, --save-preset writes the state of the given settings.
    auto result = run (
        { "--save-preset", "a.preset", "--threshold", "-33", "--release", "77", "--hq", "off", "--ghosts", "0.25" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    juce::MemoryBlock saved;
    ASSERT_TRUE (file ("a.preset").loadFileAsData (saved));
    const Settings settings { { "gateThr", -33.0f }, { "gateRel", 77.0f }, { "hq", 0.0f }, { "mixGhosts", 0.25f } };
    // Bytes are compared, not values, so the renderer's file has to be the very chunk that a host
    // would store.
    EXPECT_EQ (saved, chunkOf (settings));

    // Loading it and saving again gives the identical chunk, also during a render.
    writeAudio (file ("in.wav"), makeInput (2, 2000, rate), rate, 16);
    // Saving works beside a render too. The out.wav written here is compared at the end of the
    // test.
    result = run ({ "in.wav", "out.wav", "--preset", "a.preset", "--save-preset", "b.preset" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    juce::MemoryBlock again;
    ASSERT_TRUE (file ("b.preset").loadFileAsData (again));
    EXPECT_EQ (again, saved);

    // The chunk's XML text, with a declaration and line breaks, is accepted too.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    // getXmlFromBinary gives null for a chunk it cannot take, and the pointer is used on the next
    // line.
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (file ("a.xml").replaceWithText (xml->toString()));
    result = run ({ "--preset", "a.xml", "--save-preset", "c.preset" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    juce::MemoryBlock fromXml;
    ASSERT_TRUE (file ("c.preset").loadFileAsData (fromXml));
    EXPECT_EQ (fromXml, saved);

    // Options on the command line override the preset; the rest comes from it.
    result = run ({ "--preset", "a.preset", "--threshold", "-10", "--save-preset", "d.preset" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    juce::MemoryBlock overridden;
    ASSERT_TRUE (file ("d.preset").loadFileAsData (overridden));
    // Only the threshold differs; release, hq and the Ghosts gain must still come from the preset.
    auto expected = settings;
    expected["gateThr"] = -10.0f;
    EXPECT_EQ (overridden, chunkOf (expected));

    // The render used the preset's settings.
    const auto input = readAudio (file ("in.wav")).samples;
    // Still the file of the render with a.preset, as the later runs had no input and wrote only
    // presets.
    const auto output = readAudio (file ("out.wav"));
    // The input has 16 bits and so has the output, hence the rounding of the reference.
    expectIdentical (quantised (processReference (input, rate, 512, settings), 16), output.samples,
                     "render with preset");
}

// The factory presets by name, and settings saved as a VST 3 preset file,
// render what the same settings typed in render; the file is the one the
// package ships for that preset, and loads back.
TEST_F (RenderTool, FactoryPresetsAndVst3PresetFilesGiveTheTypedSettings)
{
    writeAudio (file ("in.wav"), makeInput (2, 6000, rate), rate, 24);

    // The options spell out what each named preset holds, so a change to a factory preset has to
    // be repeated here. A gain of 0.5 is about -6 dB: the first row lowers Ghosts by it, while the
    // second halves Pops and raises everything by 6 dB, which leaves Pops where it was and Ghosts
    // 6 dB up.
    const struct
    {
        const char* name;
        juce::StringArray typed;
    } presets[] {
        { "Ghosts -6 dB", { "--threshold", "-18", "--ghosts", "0.5" } },
        { "Ghosts +6 dB", { "--threshold", "-18", "--pops", "0.5", "--boost", "6" } },
        { "Ghosts Only", { "--threshold", "-18", "--pops", "0" } },
        { "Hits Only", { "--threshold", "-18", "--ghosts", "0" } },
        { "tight snare", { "--threshold", "-16", "--release", "4", "--ghosts", "0.35" } },
        { "Toms Long Release", { "--threshold", "-24", "--release", "150", "--ghosts", "0.2" } },
    };

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        auto typed = juce::StringArray { "in.wav", "typed.wav", "--force" };
        typed.addArray (preset.typed);
        auto result = run (typed);
        ASSERT_EQ (result.exitCode, 0) << result.output;

        // One run renders from the name and saves the settings; the next renders from the saved
        // file. Both must match the typed options bit for bit.
        result =
            run ({ "in.wav", "named.wav", "--force", "--preset", preset.name, "--save-preset", "saved.vstpreset" });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        result = run ({ "in.wav", "loaded.wav", "--force", "--preset", "saved.vstpreset" });
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto expected = readAudio (file ("typed.wav")).samples;
        expectIdentical (expected, readAudio (file ("named.wav")).samples, "--preset NAME");
        expectIdentical (expected, readAudio (file ("loaded.wav")).samples, "--preset FILE.vstpreset");

        juce::MemoryBlock saved, shipped;
        ASSERT_TRUE (file ("saved.vstpreset").loadFileAsData (saved));
        // The shipped file is looked up by the name stored in the preset, not by the spelling in
        // the row.
        const auto* factory = FactoryPresets::find (preset.name);
        ASSERT_NE (factory, nullptr);
        ASSERT_TRUE (juce::File (QUILLANTHORPE_FACTORY_PRESETS)
                         .getChildFile (juce::String (factory->name) + ".vstpreset")
                         .loadFileAsData (shipped));
        // Equal as whole files, so the shipped presets have to be made again whenever the saved
        // form changes.
        EXPECT_EQ (saved, shipped) << "--save-preset does not write the shipped file";
        // Removed so that the next row cannot pass by loading this row's settings.
        ASSERT_TRUE (file ("saved.vstpreset").deleteFile());
    }

    // Part of a preset's name is not enough, even though one of the presets above is called "tight
    // snare". The message goes on to list the names there are.
    const auto result = run ({ "in.wav", "out.wav", "--preset", "Snare" });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.output.contains ("\"Snare\" is neither a file nor a factory preset (\"Ghosts -6 dB\""))
        << result.output;
}

// Values the plug-in would clamp or skip without a word (a hand-written
// preset in the parameters' own units, a misspelt ID) are refused, with the
// value named, in every form a preset comes in; the values it takes as they
// are render.
TEST_F (RenderTool, PresetValuesThePluginWouldChangeAreRefused)
{
    writeAudio (file ("in.wav"), makeInput (2, 2000, rate), rate, 16);
    // Writes a settings element with the given attributes to a file and returns the file's name,
    // so that the tables below can create their presets in place.
    const auto xml = [this] (const char* name, const juce::String& attributes)
    {
        EXPECT_TRUE (file (name).replaceWithText ("<QuillanthorpeSettings " + attributes + "/>"));
        return juce::String (name);
    };
    // The same element as a binary state chunk, framed by the plug-in's own code, so only the
    // attributes can be at fault.
    const auto chunk = [] (const juce::String& attributes)
    {
        juce::MemoryBlock block;
        StateChunk::frame (("<QuillanthorpeSettings " + attributes + "/>").toStdString(), block);
        return block;
    };
    // The counterpart of xml for bytes: writes the file and returns its name.
    const auto binary = [this] (const char* name, const juce::MemoryBlock& bytes)
    {
        EXPECT_TRUE (file (name).replaceWithData (bytes.getData(), bytes.getSize()));
        return juce::String (name);
    };

    auto foreign = Vst3PresetFile::write (chunk ("gateThr=\"0.5\""));
    // A VST 3 preset starts with a four-byte mark and a four-byte version, followed by the class
    // ID as 32 characters. Only that ID is replaced, and the value inside is valid, so the class
    // is the one reason to refuse the file.
    std::memcpy (static_cast<char*> (foreign.getData()) + 8, "0123456789ABCDEF0123456789ABCDEF", 32);

    // The state holds places in a range, not units. The threshold runs from -80 to 0 dB, so -24 dB
    // belongs in the file as (-24 + 80) / 80 = 0.7, the value the first message offers. A number
    // must also fill its attribute: "0.5dB" is not read as 0.5.
    const struct
    {
        juce::String preset;
        const char* message;
    } refused[] {
        { xml ("db.xml", "gateThr=\"-24\""),
          "gives gateThr=\"-24\", outside 0 to 1: the state holds each value as its place in the parameter's range; -24 dB is 0.7" },
        { xml ("ms.xml", "gateRel=\"250\""), "gateRel=\"250\", outside 0 to 1" },
        { xml ("gain.xml", "mixGhosts=\"1.5\""),
          "mixGhosts=\"1.5\", outside 0 to 1: the state holds each value as its place in the parameter's range" },
        { xml ("switch.xml", "hq=\"2\""), "hq=\"2\", outside 0 to 1" },
        { xml ("negative.xml", "trimOut=\"-0.25\""), "trimOut=\"-0.25\", outside 0 to 1" },
        { xml ("nan.xml", "gateThr=\"nan\""), "gateThr=\"nan\", outside 0 to 1" },
        { xml ("inf.xml", "gateThr=\"inf\""), "gateThr=\"inf\", outside 0 to 1" },
        { xml ("text.xml", "mixPops=\"loud\""), "gives mixPops=\"loud\", which is not a number" },
        { xml ("empty.xml", "mixPops=\"\""), "gives mixPops=\"\", which is not a number" },
        { xml ("trailing.xml", "mixPops=\"0.5dB\""), "gives mixPops=\"0.5dB\", which is not a number" },
        { xml ("case.xml", "gatethr=\"0.5\""),
          "names the parameter \"gatethr\", which the plug-in does not have (it has bypassed, hq," },
        { xml ("unknown.xml", "gateThr=\"0.5\" volume=\"0.5\""), "names the parameter \"volume\"" },
        { binary ("db.preset", chunk ("gateThr=\"-24\"")), "gives gateThr=\"-24\", outside 0 to 1" },
        { binary ("db.vstpreset", Vst3PresetFile::write (chunk ("gateThr=\"-24\""))),
          "gives gateThr=\"-24\", outside 0 to 1" },
        { binary ("foreign.vstpreset", foreign),
          "a VST 3 preset of another plug-in (class 0123456789ABCDEF0123456789ABCDEF)" },
    };

    // Taken after the table has written its preset files, so that any later change is the
    // renderer's doing.
    const auto before = snapshot();

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.preset);
        const auto result = run ({ "in.wav", "out.wav", "--preset", c.preset });
        EXPECT_EQ (result.exitCode, 1);
        // The message must give the preset's full path, followed by what is wrong with it.
        EXPECT_TRUE (result.output.contains ("error: preset " + file (c.preset).getFullPathName() + " "))
            << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << "more than one line: " << result.output;
        EXPECT_TRUE (snapshot() == before) << "the folder changed";
    }

    // The limits 0 and 1 themselves, spaces around a number, a plus sign and an exponent are all
    // accepted, as is a valid value inside a VST 3 preset file.
    const juce::String accepted[] {
        xml ("zero.xml", "gateThr=\"0\" mixPops=\"1\""),
        xml ("spaced.xml", "gateThr=\" 0.5 \" mixPops=\"+0.5\" mixGhosts=\"5e-1\""),
        binary ("good.vstpreset", Vst3PresetFile::write (chunk ("gateThr=\"0.75\""))),
    };

    for (const auto& preset : accepted)
    {
        SCOPED_TRACE (preset);
        // Every accepted preset renders to the same file, hence --force.
        const auto result = run ({ "in.wav", "out.wav", "--force", "--preset", preset });
        EXPECT_EQ (result.exitCode, 0) << result.output;
    }
}

//==============================================================================

juce::MemoryBlock framed (juce::uint32 magic, juce::int32 length, const juce::String& text)
{
    // Builds a chunk by hand: magic number, length, text and a closing zero byte. Unlike
    // StateChunk::frame it takes the first two from the caller, so either can be wrong on purpose.
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (length);
    // Counted in UTF-8 bytes, not characters. The zero byte that follows is no part of this count.
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

TEST_F (RenderTool, BadInputIsRefusedAndNothingIsWrittenOrOverwritten)
{
    writeAudio (file ("in.wav"), makeInput (2, 3000, rate), rate, 16);
    writeAudio (file ("flt.wav"), makeInput (2, 3000, rate), rate, 32);
    // Text, not audio: only the name and the unchanged content matter, as every case must leave
    // this file as it is.
    ASSERT_TRUE (file ("existing.wav").replaceWithText ("precious"));
    ASSERT_TRUE (file ("notaudio.wav").replaceWithText ("this is not a RIFF file"));
    ASSERT_TRUE (file ("afile").replaceWithText ("x"));
    // link.wav points to in.wav. Writing to it would destroy the input under another name, which
    // comparing paths as text would not notice.
    ASSERT_TRUE (file ("in.wav").createSymbolicLink (file ("link.wav"), true));

    // A truncated WAV header.
    {
        juce::MemoryBlock wav;
        ASSERT_TRUE (file ("in.wav").loadFileAsData (wav));
        // 20 bytes hold the RIFF header (12) and the name and size of one chunk (8), and nothing
        // of what that chunk contains.
        ASSERT_TRUE (file ("truncated.wav").replaceWithData (wav.getData(), 20));
    }

    const auto tag = juce::String ("QuillanthorpeSettings");
    const auto validText = "<" + tag + " gateThr=\"0.25\"/>";
    // Most of these break one thing at a time: too few bytes, a wrong magic number, a length of 0
    // or below, or text that is no XML.
    const std::pair<const char*, juce::MemoryBlock> presets[] {
        { "short.preset", juce::MemoryBlock ("VC2!", 4) },
        { "magic.preset", framed (0x12345678, (juce::int32) validText.length(), validText) },
        { "zero.preset", framed (StateChunk::magic, 0, validText) },
        { "negative.preset", framed (StateChunk::magic, -5, validText) },
        { "notxml.preset", framed (StateChunk::magic, 5, "hello") },
        { "foreign.preset", framed (StateChunk::magic, 20, "<OtherSettings a=\"1\"/>") },
    };

    for (const auto& [name, bytes] : presets)
        ASSERT_TRUE (file (name).replaceWithData (bytes.getData(), bytes.getSize()));

    ASSERT_TRUE (
        file ("foreign.xml").replaceWithText ("<?xml version=\"1.0\"?>\n<SomePluginSettings gateThr=\"0.5\"/>\n"));
    ASSERT_TRUE (file ("broken.xml").replaceWithText ("<QuillanthorpeSettings gateThr=\"0.5\">"));
    // Text that once made the state reader loop forever, as a chunk and as XML.
    const juce::String hangs = "<QuillanthorpeSettings hq=\"0\"><?pi data?> text";
    // The length is the true one, so the text itself has to be the reason for the refusal.
    const auto hangingChunk = framed (StateChunk::magic, (juce::int32) hangs.getNumBytesAsUTF8(), hangs);
    ASSERT_TRUE (file ("hangs.preset").replaceWithData (hangingChunk.getData(), hangingChunk.getSize()));
    ASSERT_TRUE (file ("hangs.xml").replaceWithText (hangs));
    // A preset larger than any state chunk is refused before it is read whole.
    ASSERT_TRUE (file ("huge.preset").replaceWithText (validText + juce::String::repeatedString (" ", 1 << 20)));

    // One command line that must fail, with part of the message that has to explain it.
    struct Case
    {
        juce::StringArray arguments;
        const char* message; // what the one error line must name
    };

    // A case must be refused for the reason it names, so everything else in it should be valid;
    // that is why most write to out.wav, which must never come to exist. /dev/zero has no end, so
    // the limit of 1 MiB has to hold while reading and cannot rest on the file's size. The case
    // with s/mix.wav asks for one path as both stem and preset.
    const Case cases[] {
        { { "missing.wav", "out.wav" }, "missing.wav does not exist" },
        { { "notaudio.wav", "out.wav" }, "not an audio file the renderer reads" },
        { { "truncated.wav", "out.wav" }, "truncated.wav" },
        { { ".", "out.wav" }, "is a directory" },
        { { "in.wav", "out.wav", "--threshold", "5" }, "allowed is -80 to 0 dB" },
        { { "in.wav", "out.wav", "--release", "0.5" }, "allowed is 1 to 250 ms" },
        { { "in.wav", "out.wav", "--pops", "1.5" }, "allowed is 0 to 1" },
        { { "in.wav", "out.wav", "--trim", "-13" }, "allowed is -12 to 12 dB" },
        { { "in.wav", "out.wav", "--boost", "abc" }, "--boost needs a number from 0 to 24 dB" },
        { { "in.wav", "out.wav", "--hq", "maybe" }, "--hq takes on or off" },
        { { "in.wav", "out.wav", "--block", "0" }, "--block needs a whole number from 1" },
        { { "in.wav", "out.wav", "--frobnicate" }, "unknown option --frobnicate" },
        { { "in.wav", "out.wav", "--release" }, "--release needs a value" },
        { { "in.wav" }, "no output file given" },
        { { "in.wav", "in.wav" }, "is the input file" },
        { { "in.wav", "./link.wav" }, "is the input file" },
        { { "in.wav", "existing.wav" }, "exists (use --force" },
        { { "in.wav", "out.wav", "--plot", "existing.wav" }, "must end in .png" },
        { { "in.wav", "nofolder/out.wav" }, "nofolder is not an existing folder" },
        { { "in.wav", "afile/out.wav" }, "afile is not an existing folder" },
        { { "in.wav", "out.wav", "--stems", "afile" }, "is a file" },
        { { "in.wav", "out.wav", "--stems", "nofolder/stems" }, "parent folder does not exist" },
        { { "in.wav", "out.ogg" }, "must end in .wav, .aif, .aiff or .flac" },
        { { "in.wav", "out.flac", "--float" }, "FLAC file cannot hold 32-bit float" },
        { { "flt.wav", "out.flac" }, "FLAC file cannot hold 32-bit float" },
        { { "in.wav", "out.wav", "--preset", "nothere.preset" }, "nothere.preset does not exist" },
        { { "in.wav", "out.wav", "--preset", "short.preset" }, "too short" },
        { { "in.wav", "out.wav", "--preset", "magic.preset" }, "wrong magic number" },
        { { "in.wav", "out.wav", "--preset", "zero.preset" }, "length field is 0" },
        { { "in.wav", "out.wav", "--preset", "negative.preset" }, "length field is -5" },
        { { "in.wav", "out.wav", "--preset", "notxml.preset" }, "not XML" },
        { { "in.wav", "out.wav", "--preset", "foreign.preset" }, "<OtherSettings>" },
        { { "in.wav", "out.wav", "--preset", "foreign.xml" }, "<SomePluginSettings>" },
        { { "in.wav", "out.wav", "--preset", "broken.xml" }, "not well-formed XML" },
        { { "in.wav", "out.wav", "--preset", "hangs.preset" }, "not XML" },
        { { "in.wav", "out.wav", "--preset", "hangs.xml" }, "not well-formed XML" },
        { { "in.wav", "out.wav", "--preset", "huge.preset" }, "larger than 1 MiB" },
        { { "in.wav", "out.wav", "--preset", "/dev/zero" }, "larger than 1 MiB" },
        { { "in.wav", "out.wav", "--stems", "s", "--save-preset", "s/mix.wav" }, "both be written" },
        { { "--demo", "afile" }, "is a file" },
        { { "in.wav", "--analyse", "out.wav" }, "--analyse writes no audio" },
        { { "in.wav", "--analyse", "--stems", "s" }, "--analyse writes no audio" },
        { { "in.wav", "out.wav", "--json", "r.json" }, "give --analyse too" },
        { { "in.wav", "--analyse", "--json", "existing.wav" }, "exists (use --force" },
        { { "in.wav", "--analyse", "--json", "in.wav" }, "is the input file" },
        { { "--demo", "d", "--threshold", "auto" }, "needs an input file" },
        { { "--save-preset", "p.preset", "--threshold", "auto" }, "needs an input file" },
        { { "missing.wav", "--analyse" }, "missing.wav does not exist" },
        { { "in.wav", "out.wav", "--threshold", "automatic" }, "--threshold needs a number" },
    };

    // All files of the test exist by now, so each later snapshot has to equal this one.
    const auto before = snapshot();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto result = run (c.arguments);
        // Any code but 0 will do, as the cases mix wrong command lines with wrong files.
        EXPECT_NE (result.exitCode, 0);
        EXPECT_TRUE (result.output.contains (c.message)) << "output: " << result.output;
        EXPECT_TRUE (result.output.trim().startsWith ("quillanthorpe-render: error: ")) << result.output;
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << "more than one line: " << result.output;

        // Compared after each case and not once at the end, so that a stray file is blamed on the
        // command that left it.
        const auto after = snapshot();
        EXPECT_TRUE (after == before) << "the folder changed";
    }
}

TEST_F (RenderTool, ForceOverwritesAnExistingOutput)
{
    writeAudio (file ("in.wav"), makeInput (1, 2000, rate), rate, 16);
    ASSERT_TRUE (file ("out.wav").replaceWithText ("old"));
    const auto result = run ({ "in.wav", "out.wav", "--force", "--quiet" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // Reading 2000 samples back shows that the old text was replaced by audio.
    EXPECT_EQ (readAudio (file ("out.wav")).samples.getNumSamples(), 2000);
    // Exactly in.wav and out.wav: whatever the renderer wrote on the way must be gone.
    EXPECT_EQ (snapshot().size(), 2u) << "a temporary file was left behind";
}

//==============================================================================

// Counts the pixels of one colour in a part of the image.
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // The right and bottom edges are exclusive, so areas that touch share no pixel. Only exact
    // colours count: alpha is set to 255 first, and a pixel blended with its neighbour is left
    // out.
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).withAlpha ((juce::uint8) 255) == colour)
                ++count;

    return count;
}

TEST_F (RenderTool, PlotShowsInputPopsAndGhostsInTheirBands)
{
    namespace Layout = Render::PlotLayout;

    // First half: loud square wave (Pops); second half: quiet one (Ghosts). A
    // square wave stays above the threshold between its edges, so the gate
    // does not flutter at zero crossings as it would on a sine.
    juce::AudioBuffer<float> input (2, 22050);

    // The wave flips every 100 samples and drops from 0.8 to 0.05 at sample 11025, the middle. The
    // threshold of -12 dB, a factor of about 0.25, lies well between the two levels.
    for (int i = 0; i < input.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            input.setSample (channel, i, (i < 11025 ? 0.8f : 0.05f) * ((i / 100) % 2 == 0 ? 1.0f : -1.0f));

    writeAudio (file ("in.wav"), input, rate, 24);

    struct Case
    {
        // Left empty for the first case, so that the default size is tested as well.
        juce::StringArray size;
        int width, height;
    };

    for (const auto& c :
         { Case { {}, Layout::defaultWidth, Layout::defaultHeight }, Case { { "--plot-size", "900x600" }, 900, 600 } })
    {
        SCOPED_TRACE (c.width);
        // Only a picture is asked for, no audio output. The release of 5 ms is about 1 % of the
        // half-second input, so Pops has faded soon after the middle. --force lets the second size
        // replace the first picture.
        juce::StringArray arguments {
            "in.wav", "--plot", "plot.png", "--force", "--threshold", "-12", "--release", "5"
        };
        arguments.addArray (c.size);
        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto image = juce::ImageFileFormat::loadFrom (file ("plot.png"));
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getWidth(), c.width);
        ASSERT_EQ (image.getHeight(), c.height);

        // In the order of the bands from 0 to 2, since the band number is the index.
        const juce::Colour colours[] { Layout::inputTrace, Layout::popsTrace, Layout::ghostsTrace };

        for (int band = 0; band < 3; ++band)
        {
            SCOPED_TRACE (band);
            const auto area = Layout::bandArea (c.width, c.height, band);
            // The left part starts after the first 2 %: the gate opens within a
            // few samples of the onset, which puts a short click into Ghosts.
            const auto left = area.withTrimmedLeft (area.getWidth() / 50).withWidth (area.getWidth() * 2 / 5);
            // The right part starts at 60 % and the left one ends at 42 %, so the change of level
            // in the middle, with the gate's release, falls in neither.
            const auto right = area.withTrimmedLeft (area.getWidth() * 3 / 5);
            const auto leftCount = countPixels (image, left, colours[band]);
            const auto rightCount = countPixels (image, right, colours[band]);

            // Each band holds its own trace and no other band's.
            for (int other = 0; other < 3; ++other)
                if (other != band)
                {
                    EXPECT_EQ (countPixels (image, area, colours[other]), 0);
                }

            // Input everywhere, Pops only in the loud half, Ghosts only in the quiet half.
            EXPECT_GT (leftCount, band == 2 ? -1 : left.getWidth() * 10);
            // A limit of -1 always passes, as a count is never negative; it switches the check off
            // for the half where the band should be empty, and the checks below demand exactly 0
            // there. Otherwise the loud half needs more than 10 pixels a column on average and the
            // quiet half more than one.
            EXPECT_GT (rightCount, band == 1 ? -1 : right.getWidth());

            if (band == 1)
            {
                EXPECT_EQ (rightCount, 0);
            }

            if (band == 2)
            {
                EXPECT_EQ (leftCount, 0);
            }
        }

        // The threshold is marked on the input band: -12 dB of the 0.8 peak, above and below the centre.
        const auto inputBand = Layout::bandArea (c.width, c.height, 0);
        // More than half the band's width in pixels, so a few stray ones do not pass for a line.
        EXPECT_GT (countPixels (image, inputBand, Layout::threshold), inputBand.getWidth() / 2);
    }
}

TEST_F (RenderTool, PlotTextComesFromTheBuiltInFontOnly)
{
    writeAudio (file ("in.wav"), makeInput (2, 4410, rate), rate, 16);
    // The strip left of the bands, where their names stand; it ends 2 pixels early to stay clear
    // of the bands.
    const auto margin =
        juce::Rectangle<int> (0, 0, Render::PlotLayout::marginLeft - 2, Render::PlotLayout::defaultHeight);

    auto result = run ({ "in.wav", "--plot", "with.png" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto withFonts = juce::ImageFileFormat::loadFrom (file ("with.png"));
    ASSERT_TRUE (withFonts.isValid());
    EXPECT_GT (countPixels (withFonts, margin, juce::Colours::white), 0);
    // Some white but not all white: text on a background, not a blank strip.
    EXPECT_LT (countPixels (withFonts, margin, juce::Colours::white), margin.getWidth() * margin.getHeight())
        << "no band names drawn";

    // JUCE takes its font folders from JUCE_FONT_PATH when it is set: an empty
    // folder leaves it without system fonts. The text is drawn all the same,
    // from the outlines built into the renderer: the same bytes.
    ASSERT_TRUE (file ("nofonts").createDirectory());
    ::setenv ("JUCE_FONT_PATH", file ("nofonts").getFullPathName().toRawUTF8(), 1);
    // The renderer inherits the variable from this process. It is unset right after the run, ahead
    // of the assertions, so a failure cannot leave it set for later tests.
    result = run ({ "in.wav", "--plot", "without.png" });
    ::unsetenv ("JUCE_FONT_PATH");
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (file ("without.png").hasIdenticalContentTo (file ("with.png")));

    // A title character outside the built-in ranges is drawn as '?', never
    // from a system font (DejaVu Sans on this system has these arrows and
    // Hebrew letters; the built-in copy does not).
    const juce::String outside (juce::CharPointer_UTF8 ("in \xe2\x86\x92 \xd7\x90.wav"));
    ASSERT_TRUE (file ("in.wav").copyFileTo (file (outside)));
    // This file really has question marks in its name, so its picture shows what the title above
    // must look like after the replacement.
    ASSERT_TRUE (file ("in.wav").copyFileTo (file ("in ? ?.wav")));
    ASSERT_EQ (run ({ outside, "--plot", "outside.png" }).exitCode, 0);
    ASSERT_EQ (run ({ "in ? ?.wav", "--plot", "replaced.png" }).exitCode, 0);
    // Equal pictures mean one '?' for each character and not for each of its UTF-8 bytes, of which
    // there are five here.
    EXPECT_TRUE (file ("outside.png").hasIdenticalContentTo (file ("replaced.png")));
    // Shows that the title depends on the file name at all; otherwise the comparison above would
    // hold for any name.
    EXPECT_FALSE (file ("outside.png").hasIdenticalContentTo (file ("with.png")));
}

//==============================================================================

TEST_F (RenderTool, DemoWritesAGrooveWhoseGhostNotesLandInGhosts)
{
    const auto result = run ({ "--demo", "demo" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains (file ("demo").getFullPathName())) << result.output;

    for (auto name : { "groove.wav", "pops.wav", "ghosts.wav", "mix.wav" })
    {
        const auto audio = readAudio (file ("demo").getChildFile (name));
        ASSERT_TRUE (audio.valid) << name;
        EXPECT_EQ (audio.rate, 44100.0);
        EXPECT_EQ (audio.samples.getNumChannels(), 2);
        // A beat at 100 bpm lasts 0.6 s or 26460 samples, so 16 beats make 423360. With the - 1
        // exactly that length passes too.
        EXPECT_GT (audio.samples.getNumSamples(), 4 * 4 * 26460 - 1) << "4 bars at 100 bpm";
    }

    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (file ("demo/plot.png")).isValid());

    // At 100 bpm a sixteenth lasts 0.15 s. The backbeat on step 4 belongs in
    // Pops, the ghost notes on steps 6 and 7 in Ghosts.
    const auto pops = readAudio (file ("demo/pops.wav")).samples;
    const auto ghosts = readAudio (file ("demo/ghosts.wav")).samples;
    // Turns a step, counted in sixteenths from 0, into its first sample: step 4 starts at 0.6 s.
    const auto window = [] (double step)
    {
        return (int) (step * 0.15 * 44100.0);
    };
    // 30 ms is a fifth of a sixteenth, so a window holds the start of its own note and nothing of
    // the next step.
    const auto width = (int) (0.03 * 44100.0);

    EXPECT_GT (pops.getRMSLevel (0, window (4), width), 10.0f * ghosts.getRMSLevel (0, window (4), width));

    // The last entry is step 11 of the second bar. Ghosts must be ten times, or 20 dB, above Pops,
    // the reverse of the backbeat.
    for (auto step : { 6.0, 7.0, 16.0 + 11.0 })
        EXPECT_GT (ghosts.getRMSLevel (0, window (step), width), 10.0f * pops.getRMSLevel (0, window (step), width))
            << step;

    // A second run needs --force.
    EXPECT_NE (run ({ "--demo", "demo" }).exitCode, 0);
    // With --force the same folder is written again.
    EXPECT_EQ (run ({ "--demo", "demo", "--force", "--quiet" }).exitCode, 0);
}

TEST_F (RenderTool, HelpNamesEveryOption)
{
    const auto result = run ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);

    // Two entries are not options: auto is a value of --threshold, and Example stands for the
    // sample commands. The list is kept by hand, so a new option has to be added here to be
    // checked.
    for (auto option :
         { "--threshold", "--release", "--pops",  "--ghosts",  "--trim",      "--boost",  "--hq",          "--clip",
           "--bypass",    "--float",   "--stems", "--plot",    "--plot-size", "--preset", "--save-preset", "--block",
           "--demo",      "--quiet",   "--force", "--analyse", "--json",      "auto",     "Example" })
        EXPECT_TRUE (result.output.contains (option)) << option;
}
} // namespace
