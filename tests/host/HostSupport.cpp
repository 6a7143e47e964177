/*
 * Builds the inputs and expected values for testing the plug-in through its hosts: a repeatable
 * stereo signal, block sizes, state chunks both sound and damaged, and tables of parameter
 * defaults and texts. Expected audio and state come from a processor created in this process, and
 * both go through ReferenceStore under a text key that names their inputs. processInProcess takes
 * the signal and block sizes and returns a signal that firstBitDifference can compare with another
 * bit for bit. The tables are function-local statics, built on the first call and returned by
 * reference; they name parameters by index or by row, so they depend on the plug-in's parameter
 * order.
 */
#include "HostSupport.h"
#include "Platform.h"
#include "ReferenceStore.h"

#include <PluginProcessor.h>
#include <state/StateChunk.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace HostTest
{
std::string modulePath (const char* variable, const char* builtPath)
{
    const char* chosen = std::getenv (variable);
    // A variable that is set but empty counts as unset, so clearing it in a script falls back to
    // the built module.
    return chosen != nullptr && *chosen != '\0' ? chosen : builtPath;
}

StereoSignal drumSignal (std::size_t numSamples)
{
    StereoSignal s;
    s.left.assign (numSamples, 0.0f);
    s.right.assign (numSamples, 0.0f);

    // The fixed seed and unsigned arithmetic, which wraps at 32 bits, give the same sequence on
    // every run and platform.
    std::uint32_t noise = 12345u;
    auto nextNoise = [&noise]
    {
        noise = noise * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly. Dividing by 2^23 gives 0 up to
        // just under 2, so the result lies in -1 to just under 1.
        return static_cast<float> (noise >> 8) / 8388608.0f - 1.0f;
    };

    // A hit every 1300 samples: a loud one, then two ghost notes of different
    // levels. Each burst lasts 900 samples and is followed by exact silence,
    // so some blocks are entirely silent.
    const float levels[] { 0.8f, 0.03f, 0.006f };
    // Leaves 400 zero samples after each burst, from the zero fill above.
    constexpr std::size_t spacing = 1300, burstLength = 900;

    // Levels repeat every third hit: the bursts at 0, 1300 and 2600 use the three in turn, and the
    // one at 3900 is loud again.
    for (std::size_t start = 0, hit = 0; start < numSamples; start += spacing, ++hit)
    {
        const float level = levels[hit % 3];

        // The second condition cuts off a burst that would run past the end of the signal.
        for (std::size_t i = 0; i < burstLength && start + i < numSamples; ++i)
        {
            // The level falls to about 37% after 180 samples and to about 0.7% at the burst's last
            // one, where it drops to zero.
            const auto decay = static_cast<float> (std::exp (-static_cast<double> (i) / 180.0));
            // Both channels draw from one generator, left first, so they get different noise as
            // well as different levels. Swapping these two lines changes the signal.
            s.left[start + i] = level * decay * nextNoise();
            s.right[start + i] = 0.9f * level * decay * nextNoise();
        }
    }

    return s;
}

std::vector<int> unevenBlocks (std::size_t total)
{
    static constexpr int sizes[] { 512, 37, 1024, 1, 300, 777, 64, 129, 1000, 3 };
    std::vector<int> blocks;

    for (std::size_t done = 0, i = 0; done < total; ++i)
    {
        // The last block is cut to what remains, so the sizes add up to exactly total: 1000 gives
        // 512, 37 and 451. A total of 0 gives an empty list.
        const auto n = std::min (static_cast<std::size_t> (sizes[i % std::size (sizes)]), total - done);
        blocks.push_back (static_cast<int> (n));
        done += n;
    }

    return blocks;
}

namespace
{
// The sum of the block sizes must not exceed the length of either channel, as nothing here checks
// it. Samples after the last block would come back as the unprocessed input.
StereoSignal runProcessor (const Scenario& scenario, const StereoSignal& input, const std::vector<int>& blocks)
{
    QuillanthorpeAudioProcessor processor;
    processor.prepareToPlay (sampleRate, maxBlockSize);

    // The copy is what gets processed: each buffer below points into these vectors rather than
    // owning samples, so processBlock's results land in output directly and the caller's input
    // stays as it was.
    auto output = input;
    juce::MidiBuffer midi;
    std::size_t position = 0;

    for (int b = 0; b < static_cast<int> (blocks.size()); ++b)
    {
        // Changes for the same block are applied in list order, so the later of two for one
        // parameter wins. A beforeBlock past the last block has no effect.
        for (const auto& change : scenario.changes)
            if (change.beforeBlock == b)
                processor.getParameters()[change.index]->setValue (change.value);

        float* channels[] { output.left.data() + position, output.right.data() + position };
        juce::AudioBuffer<float> buffer (channels, 2, blocks[static_cast<std::size_t> (b)]);
        processor.processBlock (buffer, midi);
        position += static_cast<std::size_t> (blocks[static_cast<std::size_t> (b)]);
    }

    return output;
}

std::vector<std::uint8_t> processorState (const std::vector<std::pair<int, float>>& values)
{
    QuillanthorpeAudioProcessor processor;

    for (const auto& [index, value] : values)
        processor.getParameters()[index]->setValue (value);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    // Copies the bytes out, since the memory block is destroyed on return.
    return { data, data + block.getSize() };
}

/** A float's bits as 8 hex digits: keys name values exactly. */
std::string bitsText (float value)
{
    std::uint32_t bits;
    // Copying the bits keeps apart values that decimal text could merge, such as 0 and -0. For
    // example, 0.5f becomes 3f000000.
    std::memcpy (&bits, &value, sizeof (bits));
    char text[9];
    std::snprintf (text, sizeof (text), "%08x", static_cast<unsigned> (bits));
    return text;
}

// Puts the whole left channel first, then the whole right one. processInProcess splits a result by
// this same layout, so the two must change together.
std::vector<std::uint8_t> bytesOf (const StereoSignal& s)
{
    std::vector<std::uint8_t> bytes ((s.left.size() + s.right.size()) * sizeof (float));
    std::memcpy (bytes.data(), s.left.data(), s.left.size() * sizeof (float));
    std::memcpy (bytes.data() + s.left.size() * sizeof (float), s.right.data(), s.right.size() * sizeof (float));
    return bytes;
}
} // namespace

StereoSignal processInProcess (const Scenario& scenario, const StereoSignal& input, const std::vector<int>& blocks)
{
    // The key holds everything the result depends on: the scenario with its
    // changes, the input signal and the block sizes (the last two by digest).
    std::string key = "processInProcess; scenario: " + std::string (scenario.name) + "; changes:";

    // A change to 0.5 of parameter 2 before block 0 adds " 0/2/3f000000".
    for (const auto& change : scenario.changes)
        key += " " + std::to_string (change.beforeBlock) + "/" + std::to_string (change.index) + "/"
            + bitsText (change.value);

    const auto inputBytes = bytesOf (input);
    // The digest covers both channels joined together, so the two sample counts are needed to tell
    // where one ends and the other begins.
    key += "; input: " + std::to_string (input.left.size()) + "+" + std::to_string (input.right.size()) + " samples "
        + ReferenceStore::digest (inputBytes.data(), inputBytes.size()) + "; blocks: " + std::to_string (blocks.size())
        + " " + ReferenceStore::digest (blocks.data(), blocks.size() * sizeof (int));

    const auto bytes = ReferenceStore::fromEnvironment().result (key,
                                                                 [&]
                                                                 {
        return bytesOf (runProcessor (scenario, input, blocks));
    });

    // Has to come before the copies below, which take their lengths from the input and would read
    // past the end of a shorter result.
    if (bytes.size() != inputBytes.size())
        throw std::runtime_error ("the reference result has " + std::to_string (bytes.size()) + " bytes, not "
                                  + std::to_string (inputBytes.size()) + ", for: " + key);

    StereoSignal output;
    output.left.resize (input.left.size());
    output.right.resize (input.right.size());
    std::memcpy (output.left.data(), bytes.data(), output.left.size() * sizeof (float));
    // The right channel starts after the left one's bytes: with 1000 samples per channel, at byte
    // 4000 of 8000.
    std::memcpy (output.right.data(), bytes.data() + output.left.size() * sizeof (float),
                 output.right.size() * sizeof (float));
    return output;
}

std::vector<std::uint8_t> inProcessState (const std::vector<std::pair<int, float>>& values)
{
    // The leading name keeps these keys apart from those of processInProcess. An empty list is
    // valid and stands for the state of a fresh processor.
    std::string key = "inProcessState; values:";

    for (const auto& [index, value] : values)
        key += " " + std::to_string (index) + "/" + bitsText (value);

    return ReferenceStore::fromEnvironment().result (key,
                                                     [&]
                                                     {
        return processorState (values);
    });
}

// The text is framed without being checked here, which lets damagedChunks wrap malformed elements
// in an ordinary frame.
std::vector<std::uint8_t> framedChunk (const std::string& text)
{
    juce::MemoryBlock block;
    StateChunk::frame (text, block);
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return std::vector<std::uint8_t> (data, data + block.getSize());
}

const std::vector<ForeignNumber>& foreignNumbers()
{
    // Each lies so close to the midpoint between two floats that reading it
    // a last bit off (as JUCE's MinGW build does) gives the other float.
    static const std::vector<ForeignNumber> numbers {
        { 5, "mixPops", "0.9493866264820099", 0x1.e616p-1f },
        { 6, "mixGhosts", "0.81629946827888489", 0x1.a1f2p-1f },
    };

    // The expected values are hexadecimal literals, so they are exact and don't depend on how a
    // compiler rounds decimals. The first text lies about 2^-25 above its value, half the distance
    // to the next float.
    return numbers;
}

std::vector<std::uint8_t> foreignNumbersChunk()
{
    // The finished element has one attribute per foreign number, such as
    // mixPops="0.9493866264820099". The texts go in unescaped, which digits and a point allow.
    std::string text = "<QuillanthorpeSettings";

    for (const auto& n : foreignNumbers())
        text += std::string (" ") + n.id + "=\"" + n.text + "\"";

    return framedChunk (text + "/>");
}

const std::vector<DamagedChunk>& damagedChunks()
{
    const auto fromHex = [] (const std::string& hex)
    {
        std::vector<std::uint8_t> bytes;

        // Takes two digits per byte, so "0aff" gives 10 and 255. A single digit left at the end is
        // ignored.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back (static_cast<std::uint8_t> (std::stoi (hex.substr (i, 2), nullptr, 16)));

        return bytes;
    };

    // The hex entries are complete chunks, frame included, while the others get their frame from
    // framedChunk, so only their text is damaged. In the last one \xff must stay at the end of its
    // literal, because a hex escape also takes in any hex digits that follow.
    static const std::vector<DamagedChunk> chunks {
        { "instruction then text, length past the data", fromHex ("56433221b00400053c613e3c3f3f3e3f") },
        { "entity defined in terms of itself",
          fromHex (
              "56433221460000403c21444f435459504578205b3c21454e544954592065203c7e3b263e3e5d3e3c6720653d2226653b") },
        { "reference without digits", fromHex ("5643322146fff6003c613e263c333e2623783b") },
        { "our element, instruction then text", framedChunk ("<QuillanthorpeSettings hq=\"0\"><?pi data?> text") },
        { "our element, text ending in a hex reference", framedChunk ("<QuillanthorpeSettings hq=\"0\"><a>&#x4") },
        { "our element, invalid UTF-8", framedChunk ("<QuillanthorpeSettings hq=\"0\"><![CDATA[\xff") },
    };

    return chunks;
}

std::string firstBitDifference (const StereoSignal& expected, const StereoSignal& actual)
{
    if (expected.size() != actual.size() || actual.right.size() != actual.left.size())
        return "lengths differ";

    const std::vector<float>* channels[2][2] { { &expected.left, &actual.left }, { &expected.right, &actual.right } };

    // The left channel is searched to its end before the right, so a difference reported there may
    // come later in time than one in the right.
    for (int c = 0; c < 2; ++c)
    {
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            const float e = (*channels[c][0])[i], a = (*channels[c][1])[i];

            // Unlike a comparison with !=, this tells 0 from -0 and accepts a NaN that has the
            // same bits on both sides.
            if (std::memcmp (&e, &a, sizeof (float)) != 0)
            {
                std::ostringstream text;
                // Nine significant digits are enough to show any two different finite floats as
                // different text.
                text.precision (9);
                text << "channel " << c << ", sample " << i << ": expected " << e << ", got " << a;
                return text.str();
            }
        }
    }

    return {};
}

std::uint32_t parameterIdHash (const std::u32string& id)
{
    std::uint32_t h = 0;

    // Overflow wraps at 32 bits, which is well defined only because h is unsigned. For "hq" the
    // steps are 104, then 104 * 31 + 113 = 3337; an empty ID gives 0.
    for (const auto c : id)
        h = h * 31u + static_cast<std::uint32_t> (c);

    return h;
}

const std::vector<ParameterSpec>& pluginParameters()
{
    // Defaults in normalised terms: the position of the default within its
    // range, computed in single precision as the parameters' ranges do.
    static const std::vector<ParameterSpec> parameters {
        { U"bypassed", u"Bypass", 0.0, true },
        { U"hq", u"HQ", 1.0, true },
        { U"trimInput", u"Trim", static_cast<double> ((0.0f - -12.0f) / (12.0f - -12.0f)), false },
        { U"gateThr", u"Threshold", static_cast<double> ((-40.0f - -80.0f) / (0.0f - -80.0f)), false },
        { U"gateRel", u"Release", static_cast<double> ((10.0f - 1.0f) / (250.0f - 1.0f)), false },
        { U"mixPops", u"Pops", 1.0, false },
        { U"mixGhosts", u"Ghosts", 1.0, false },
        { U"trimOut", u"Boost", 0.0, false },
        { U"clipOutput", u"Clip", 1.0, true },
    };

    // A row's position is its parameter's index, so rows can't be reordered on their own.
    // Threshold's default of -40 in -80 to 0 gives 0.5, and Release's 10 in 1 to 250 gives 9/249,
    // about 0.036.
    return parameters;
}

const std::vector<ParameterText>& parameterTexts()
{
    // Ends, defaults and rounding points of each range.
    static const std::vector<ParameterText> texts {
        { 0, 0.0f, "Off" },
        { 0, 1.0f, "On" },
        { 1, 0.5f, "On" },
        { 1, 0.49f, "Off" },
        { 8, 0.0f, "Off" },
        { 8, 1.0f, "On" },
        { 2, 0.0f, "-12.00" },
        { 2, 0.5f, "0.00" },
        { 2, 1.0f, "12.00" },
        { 3, 0.5f, "-40.00" },
        { 3, 0.0f, "-80.00" },
        { 3, 0.3f, "-56.00" },
        { 4, 9.0f / 249.0f, "10.00" },
        { 4, 1.0f, "250.00" },
        { 4, 0.5f, "125.50" },
        { 5, 0.5f, "0.50" },
        { 5, 0.123456789f, "0.12" },
        { 5, 0.999f, "1.00" },
        { 6, 1.0f, "1.00" },
        { 6, 0.006f, "0.01" },
        { 7, 0.0f, "0.00" },
        { 7, 1.0f, "24.00" },
    };

    // The texts follow from the ranges: Threshold at 0.3 is -80 + 0.3 * 80 = -56, and Release at
    // 0.5 is 1 + 0.5 * 249 = 125.5. A switch turns on at 0.5 exactly.
    return texts;
}

const std::vector<ParameterText>& typedParameterTexts()
{
    // Shown text reads back exactly; other numbers and out-of-range values
    // are read as numbers and clamped to the range.
    static const std::vector<ParameterText> texts {
        { 3, 0.5f, "-40.00" },
        { 3, 0.5f, "-40" },
        { 3, 0.0f, "-100" },
        { 3, 1.0f, "6" },
        { 2, 0.5f, "0.00" },
        { 2, 0.75f, "6.00" },
        { 4, 9.0f / 249.0f, "10.00" },
        { 4, 0.5f, "125.5" },
        { 5, 0.5f, "0.50" },
        { 6, 0.25f, "0.25" },
        { 7, 1.0f, "24.00" },
        { 7, 0.0f, "-1" },
        // Numbers at a float rounding midpoint to their last digit: read on
        // every platform as glibc's strtod reads them.
        { 5, 0x1.e616p-1f, "0.9493866264820099" },
        { 6, 0x1.a1f2p-1f, "0.81629946827888489" },
        { 0, 1.0f, "On" },
        { 1, 0.0f, "Off" },
        { 8, 1.0f, "On" },
    };

    // Trim's 6.00 is (6 + 12) / 24 = 0.75. Threshold's -100 and 6 lie outside -80 to 0 and end at
    // 0 and 1. The two long numbers repeat those in foreignNumbers.
    return texts;
}

// Writes 16 bytes as 32 uppercase digits, in the sequence that order gives, so the caller can
// allow for how the bytes lie in memory. Every entry of order must be a readable position in
// bytes.
std::string Platform::hexDigits (const char* bytes, const int (&order)[16])
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;

    for (const auto i : order)
    {
        // Where char is signed, a byte of 0x80 or more would be negative and index outside digits
        // without this cast.
        const auto b = static_cast<unsigned char> (bytes[i]);
        text += digits[b >> 4];
        text += digits[b & 15];
    }

    return text;
}
} // namespace HostTest
