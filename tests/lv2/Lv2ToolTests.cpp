// The bundle through Debian's LV2 command-line tools (lilv-utils), found
// through LV2_PATH pointing at the build: lv2info lists its ports, lv2apply
// renders audio files through it.

#include "HostParameterOrder.h"
#include "HostSupport.h"
#include "Lv2Host.h"

#include <PluginProcessor.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace
{
namespace fs = std::filesystem;

using namespace HostParameterOrder;

// The tools find the bundle under test and nothing beside it.
struct ToolEnvironment
{
    // The search path is the folder that holds the bundle, since LV2_PATH names directories of
    // bundles and not the bundles themselves. The last argument, 1, replaces a value inherited
    // from the shell.
    ToolEnvironment() { ::setenv ("LV2_PATH", fs::path (Lv2::bundlePath()).parent_path().c_str(), 1); }
};

// Runs a shell command and returns its stdout and stderr as one string. A non-zero status appends
// a marker line, so a caller that expects an empty string also notices a tool that failed without
// printing anything.
std::string run (const std::string& command)
{
    // Static, so the variable is set once, before the first popen; the child processes inherit it
    // from this process.
    static ToolEnvironment environment;
    std::string output;

    if (auto* pipe = ::popen ((command + " 2>&1").c_str(), "r"))
    {
        char buffer[4096];
        std::size_t n;

        // Appends by count and not as a C string, so a zero byte in the output doesn't cut it
        // short. fread returns 0 once the child has closed its end.
        while ((n = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0)
            output.append (buffer, n);

        // pclose waits for the child to end, so a file the tool writes is complete by the time
        // run() returns.
        const auto status = ::pclose (pipe);

        if (status != 0)
            output += "\n[exit status " + std::to_string (status) + "]";
    }

    return output;
}

// popen hands the command to a shell; single quotes keep a path with spaces together as one
// argument.
std::string quoted (const fs::path& path) { return "'" + path.string() + "'"; }

fs::path scratchDirectory()
{
    // The process id keeps test processes running at the same time out of each other's files.
    auto dir = fs::temp_directory_path() / ("quillanthorpe-lv2-" + std::to_string (::getpid()));
    fs::create_directories (dir);
    return dir;
}

// A stereo WAV file of 32-bit float samples: what lv2apply reads and then
// writes back in the same format, so no sample is converted on either side.
void writeFloatWav (const fs::path& path, const HostTest::StereoSignal& signal, std::uint32_t rate)
{
    std::ofstream out (path, std::ios::binary);
    auto u32 = [&] (std::uint32_t v)
    {
        out.write (reinterpret_cast<const char*> (&v), 4);
    };
    auto u16 = [&] (std::uint16_t v)
    {
        out.write (reinterpret_cast<const char*> (&v), 2);
    };

    // signal.size() counts frames, each of two 4-byte samples: 6144 frames make 49152 bytes.
    const auto dataBytes = static_cast<std::uint32_t> (signal.size() * 2 * sizeof (float));
    out.write ("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 bytes for "WAVE", 24 for the fmt chunk and
    // 8 for the data chunk's header make 36.
    u32 (36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    // A fmt body of 16 bytes, filled by the six fields that follow: format, channels, frame rate,
    // bytes per second, bytes per frame and bits per sample. Their order and widths are fixed by
    // the format.
    u32 (16);
    u16 (3); // IEEE float
    u16 (2);
    u32 (rate);
    u32 (rate * 8);
    u16 (8);
    u16 (32);
    out.write ("data", 4);
    u32 (dataBytes);

    // WAV data is interleaved, left sample before right, while the signal keeps its channels
    // apart.
    for (std::size_t i = 0; i < signal.size(); ++i)
    {
        out.write (reinterpret_cast<const char*> (&signal.left[i]), sizeof (float));
        out.write (reinterpret_cast<const char*> (&signal.right[i]), sizeof (float));
    }
}

// Reads a stereo float WAV file, skipping the chunks other than "fmt " and
// "data" that libsndfile adds; returns an empty signal on any surprise.
HostTest::StereoSignal readFloatWav (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    HostTest::StereoSignal signal;

    // Bytes 4 to 7 hold the RIFF size, which isn't checked; the walk below is bounded by the real
    // length of the file.
    if (bytes.size() < 12 || bytes.compare (0, 4, "RIFF") != 0 || bytes.compare (8, 4, "WAVE") != 0)
        return signal;

    // Copied with memcpy because a field may lie at an address not aligned for its type.
    auto u32 = [&] (std::size_t at)
    {
        std::uint32_t v;
        std::memcpy (&v, bytes.data() + at, 4);
        return v;
    };
    auto u16 = [&] (std::size_t at)
    {
        std::uint16_t v;
        std::memcpy (&v, bytes.data() + at, 2);
        return v;
    };
    bool isStereoFloat = false;

    // Chunks start after the 12-byte RIFF header. Each has a 4-byte name, a 4-byte size and then
    // its body, so the loop needs 8 readable bytes to go on.
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const auto size = u32 (at + 4);

        // A chunk that claims more bytes than the file has ends the walk, which leaves the signal
        // empty.
        if (at + 8 + size > bytes.size())
            break;

        // Offsets count from the chunk's name: the body starts at 8, with the format tag there,
        // the channel count at 10 and the bits per sample at 22.
        if (bytes.compare (at, 4, "fmt ") == 0)
            isStereoFloat = u16 (at + 8) == 3 && u16 (at + 10) == 2 && u16 (at + 22) == 32;

        // Data is accepted only after a matching fmt chunk, so samples of another format are never
        // read as floats.
        if (bytes.compare (at, 4, "data") == 0 && isStereoFloat)
        {
            const auto frames = size / 8;
            signal.left.resize (frames);
            signal.right.resize (frames);

            for (std::size_t i = 0; i < frames; ++i)
            {
                // Frame i starts 8 * i bytes into the body, its right sample 4 bytes later: for
                // frame 2, left is at body offset 16 and right at 20.
                std::memcpy (&signal.left[i], bytes.data() + at + 8 + i * 8, 4);
                std::memcpy (&signal.right[i], bytes.data() + at + 12 + i * 8, 4);
            }

            return signal;
        }

        // Chunk bodies are padded to an even length and the size field leaves the pad byte out: a
        // body of 5 bytes advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }

    return signal;
}

// lv2info's report split into its port sections: "Port N" -> its lines.
std::map<int, std::string> portSections (const std::string& report)
{
    std::map<int, std::string> sections;
    std::istringstream lines (report);
    std::string line;
    // Stays -1 until the first port heading, so the plug-in's general lines are dropped.
    int current = -1;

    while (std::getline (lines, line))
    {
        int index;

        // The heading itself isn't stored, and a port gets an entry only once a line follows its
        // heading.
        if (std::sscanf (line.c_str(), "\tPort %d:", &index) == 1)
            current = index;
        else if (current >= 0)
            sections[current] += line + "\n";
    }

    return sections;
}

// The match is exact, spaces included. Expected texts that end in "\n" also pin the end of the
// value, so a longer value with the same start doesn't pass.
bool has (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

// Six decimals, as lv2info prints its numbers: -40 becomes "-40.000000".
std::string decimal6 (float v)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%f", static_cast<double> (v));
    return text;
}
} // namespace

TEST (Lv2Tools, Lv2InfoListsThePluginAndItsPorts)
{
    const auto report = run (std::string (QUILLANTHORPE_LV2INFO) + " urn:orrin-tallowe:quillanthorpe");
    SCOPED_TRACE (report);

    EXPECT_TRUE (has (report, "Name:              Quillanthorpe\n"));
    EXPECT_TRUE (has (report, "Author:            Orrin Tallowe\n"));
    EXPECT_TRUE (has (report, "Has latency:       yes, reported by port 13\n"));
    EXPECT_TRUE (has (report, "Extension Data:    http://lv2plug.in/ns/ext/state#interface\n"));
    EXPECT_FALSE (has (report, "Required Features"));

    const auto ports = portSections (report);
    // Fourteen distinct, non-negative numbers with 13 as the highest can only be 0 to 13, so the
    // lookups with at() below find their sections.
    ASSERT_EQ (ports.size(), 14u);
    EXPECT_EQ (ports.rbegin()->first, 13);

    const char* audio[][2] { { "in_left", "InputPort" },
                             { "in_right", "InputPort" },
                             { "out_left", "OutputPort" },
                             { "out_right", "OutputPort" } };

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (has (ports.at (i), "lv2core#AudioPort"));
        EXPECT_TRUE (has (ports.at (i), std::string ("lv2core#") + audio[i][1]));
        EXPECT_TRUE (has (ports.at (i), std::string ("Symbol:      ") + audio[i][0] + "\n"));
    }

    QuillanthorpeAudioProcessor processor;

    for (int p = 0; p < 9; ++p)
    {
        auto* parameter = processor.getParameters()[p];
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        ASSERT_NE (withId, nullptr);
        // Ports 0 to 3 carry audio, so parameter p sits at port 4 + p: parameter 0 at port 4,
        // parameter 8 at port 12, and latency after them at 13.
        const auto& section = ports.at (4 + p);
        SCOPED_TRACE (withId->paramID.toStdString());

        EXPECT_TRUE (has (section, "lv2core#ControlPort"));
        EXPECT_TRUE (has (section, "lv2core#InputPort"));
        EXPECT_TRUE (has (section, "Symbol:      " + withId->paramID.toStdString() + "\n"));
        EXPECT_TRUE (has (section, "Name:        " + parameter->getName (1024).toStdString() + "\n"));

        auto* f = dynamic_cast<juce::AudioParameterFloat*> (parameter);
        // Float ports use plain units, hence the parameter's own range. Anything else is taken as
        // a switch from 0 to 1, where the normalised default is also the port value.
        const auto minimum = f != nullptr ? f->getNormalisableRange().start : 0.0f;
        const auto maximum = f != nullptr ? f->getNormalisableRange().end : 1.0f;
        const auto defaultValue = f != nullptr ? f->get() : parameter->getDefaultValue();
        EXPECT_TRUE (has (section, "Minimum:     " + decimal6 (minimum) + "\n"));
        EXPECT_TRUE (has (section, "Maximum:     " + decimal6 (maximum) + "\n"));
        EXPECT_TRUE (has (section, "Default:     " + decimal6 (defaultValue) + "\n"));

        const bool isSwitch = f == nullptr;
        // Compared both ways: a float port that claimed to be toggled would fail too.
        EXPECT_EQ (has (section, "lv2core#toggled"), isSwitch);
        EXPECT_EQ (has (section, "0.0 = \"Off\""), isSwitch);
        EXPECT_EQ (has (section, "1.0 = \"On\""), isSwitch);
    }

    EXPECT_TRUE (has (ports.at (13), "Symbol:      latency\n"));
    EXPECT_TRUE (has (ports.at (13), "lv2core#OutputPort"));
    EXPECT_TRUE (has (ports.at (13), "lv2core#reportsLatency"));
}

// lv2apply runs the plug-in one frame at a time, with the control values
// given on its command line; the reference is processBlock on blocks of 512
// with the same parameter values: the block size makes no difference.
TEST (Lv2Tools, Lv2ApplyRendersBitForBitWhatProcessBlockGives)
{
    const struct
    {
        const char* what;
        std::vector<std::pair<int, float>> ports; // parameter index, port value
    } cases[] {
        { "defaults: HQ on, threshold -40", {} },
        { "HQ off, threshold -40", { { hq, 0.0f } } },
        { "HQ on, threshold -20, release 50", { { gateThr, -20.0f }, { gateRel, 50.0f } } },
        { "HQ off, threshold -60, mix and boost, clipper off",
          { { hq, 0.0f },
            { gateThr, -60.0f },
            { mixPops, 0.5f },
            { mixGhosts, 0.25f },
            { trimOut, 6.0f },
            { clipOutput, 0.0f } } },
        { "HQ on, threshold -33.3, input trim 3.5", { { gateThr, -33.3f }, { trimInput, 3.5f } } },
        { "HQ on, threshold -8, ghosts muted, boost 12",
          { { gateThr, -8.0f }, { mixGhosts, 0.0f }, { trimOut, 12.0f } } },
    };

    const auto dir = scratchDirectory();
    const auto inputPath = dir / "input.wav";
    const auto input = HostTest::drumSignal (6144);
    writeFloatWav (inputPath, input, static_cast<std::uint32_t> (HostTest::sampleRate));
    // 6144 frames give 12 blocks of 512; the check below makes sure no frames are left over.
    const std::vector<int> blocks (input.size() / 512, 512);
    ASSERT_EQ (input.size() % 512, 0u);

    // Supplies only parameter ids and ranges; it renders nothing.
    QuillanthorpeAudioProcessor names;

    for (std::size_t c = 0; c < std::size (cases); ++c)
    {
        SCOPED_TRACE (cases[c].what);

        std::string command = std::string (QUILLANTHORPE_LV2APPLY) + " -i " + quoted (inputPath);
        HostTest::Scenario reference { cases[c].what, {} };

        for (const auto& [index, value] : cases[c].ports)
        {
            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (names.getParameters()[index]);
            ASSERT_NE (withId, nullptr);
            char number[32];
            // Nine significant digits bring a float back exactly when parsed: -33.3f is written as
            // -33.2999992.
            std::snprintf (number, sizeof (number), "%.9g", static_cast<double> (value));
            command += " -c " + withId->paramID.toStdString() + " " + number;

            auto* f = dynamic_cast<juce::AudioParameterFloat*> (names.getParameters()[index]);
            // lv2apply takes plain values, the reference normalised ones, so floats are converted;
            // a switch's 0 or 1 is the same in both.
            reference.changes.push_back ({ 0, index, f != nullptr ? f->convertTo0to1 (value) : value });
        }

        const auto outputPath = dir / ("output-" + std::to_string (c) + ".wav");
        command += " -o " + quoted (outputPath) + " urn:orrin-tallowe:quillanthorpe";
        const auto log = run (command);
        // Success means silence: a warning or a non-zero status makes the log non-empty.
        ASSERT_EQ (log, "") << command;

        const auto rendered = readFloatWav (outputPath);
        // An unreadable output comes back with size 0 and stops here, before the samples are
        // compared.
        ASSERT_EQ (rendered.size(), input.size()) << command;

        const auto expected = HostTest::processInProcess (reference, input, blocks);
        // The reference must differ from the input, or a plug-in that merely copied its input
        // could pass the next check.
        EXPECT_NE (HostTest::firstBitDifference (input, expected), "");
        EXPECT_EQ (HostTest::firstBitDifference (expected, rendered), "") << command;
    }

    // Reached only when no ASSERT has failed, so after such a failure the WAV files remain.
    fs::remove_all (dir);
}
