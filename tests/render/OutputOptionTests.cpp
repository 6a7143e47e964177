// The renderer's output options and what it tells users: --bits in every
// container, every refusal's suggestion tried, --version, and the clean-up
// of a render killed outright.
#include "RenderToolSupport.h"

#include <sndfile.h>

#include <csignal>
#include <thread>

using namespace RenderTest;

namespace
{
// An input file written by libsndfile in any of its formats.
void writeWithSndfile (const juce::File& target, int format, int numSamples = 4410)
{
    // Only these three fields matter for writing; the format code must name both container and
    // sample type, such as SF_FORMAT_WAV | SF_FORMAT_PCM_24, or sf_open refuses it.
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    auto* out = sf_open (target.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    // A failed assertion leaves only this helper, not the test that called it. With no handle to
    // ask, sf_strerror (nullptr) tells why the last open failed.
    ASSERT_NE (out, nullptr) << sf_strerror (nullptr);
    std::vector<float> samples ((size_t) numSamples * 2);

    // The samples are interleaved, so i / 2 is the frame number: in each run of 3000 frames the
    // first 600 swing to 0.5 and the other 2400 only to 0.01. That gap of about 34 dB gives the
    // gate something to split.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * std::sin (0.01f * (float) i) * ((i / 2) % 3000 < 600 ? 1.0f : 0.02f);

    // sf_writef_float counts frames, not single values: 4410 frames take 8820 floats from the
    // buffer. libsndfile converts them to the file's own sample type.
    sf_writef_float (out, samples.data(), numSamples);
    // Closing completes the header and flushes the data, which must happen before the renderer
    // opens the file from another process.
    sf_close (out);
}

// A file's libsndfile format code, or 0 when it cannot be read.
int formatOf (const juce::File& file)
{
    // libsndfile wants the format field at zero before opening for reading, hence the empty
    // braces.
    SF_INFO info {};
    auto* in = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (in == nullptr)
        return 0;

    sf_close (in);
    // The code still holds container and sample type together; callers mask out the part they
    // compare.
    return info.format;
}

// One row of the table below: an output container with one value of --bits, and the sample type
// the written file must then have.
struct DepthCase
{
    const char* extension;
    const char* bits;      // --bits, or "" for none
    int expectedSubformat; // 0: refused
};

// clang-format off
const DepthCase depthCases[] {
    { "wav",  "",      SF_FORMAT_PCM_16 }, // the input's: 16 bits
    { "wav",  "16",    SF_FORMAT_PCM_16 },
    { "wav",  "24",    SF_FORMAT_PCM_24 },
    { "wav",  "32",    SF_FORMAT_PCM_32 },
    { "wav",  "float", SF_FORMAT_FLOAT },
    { "aif",  "16",    SF_FORMAT_PCM_16 },
    { "aif",  "24",    SF_FORMAT_PCM_24 },
    { "aif",  "32",    SF_FORMAT_PCM_32 },
    { "aif",  "float", SF_FORMAT_FLOAT },
    { "flac", "",      SF_FORMAT_PCM_16 },
    { "flac", "16",    SF_FORMAT_PCM_16 },
    { "flac", "24",    SF_FORMAT_PCM_24 },
    { "flac", "32",    0 },
    { "flac", "float", 0 },
};
// clang-format on
} // namespace

TEST_F (RenderTool, BitsChoosesTheSamplesOrRefusesInOneLine)
{
    // The rows without --bits expect 16-bit output because this input has 16 bits; another depth
    // here would change what they must expect.
    writeWithSndfile (file ("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    for (const auto& c : depthCases)
    {
        // Each row gets a file name of its own, such as out-24.wav or out-default.flac, so no row
        // needs --force and a refused row can check that its output was never made.
        const auto out = juce::String ("out-") + (*c.bits != '\0' ? c.bits : "default") + "." + c.extension;
        SCOPED_TRACE (out);
        juce::StringArray arguments { "in.wav", out, "--quiet" };

        // An empty entry leaves the option off altogether. Passing --bits with an empty value is a
        // different case, refused further down.
        if (*c.bits != '\0')
            arguments.addArray (juce::StringArray { "--bits", c.bits });

        const auto result = run (arguments);

        if (c.expectedSubformat == 0)
        {
            EXPECT_EQ (result.exitCode, 1) << result.output;
            // trim() takes off the final line break, so a line break found after it means a second
            // line of output.
            EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << "one line: " << result.output;
            EXPECT_TRUE (result.output.contains ("it takes 16 and 24 bits")) << result.output;
            EXPECT_FALSE (file (out).exists());
            continue;
        }

        ASSERT_EQ (result.exitCode, 0) << result.output;
        // The mask drops the container bits, so one expected value serves WAV and AIFF alike.
        EXPECT_EQ (formatOf (file (out)) & SF_FORMAT_SUBMASK, c.expectedSubformat);
    }

    // A value that --bits does not know is a command-line mistake with exit code 2, whereas a
    // known depth that FLAC cannot hold gave 1 above. 20 must be refused too, not rounded to a
    // neighbouring depth.
    for (const auto* wrong : { "8", "20", "double", "" })
    {
        const auto result = run ({ "in.wav", "out-wrong.wav", "--bits", wrong });
        EXPECT_EQ (result.exitCode, 2) << wrong;
        EXPECT_FALSE (file ("out-wrong.wav").exists());
    }

    // The two options contradict each other, and neither may win silently by its position.
    const auto twice = run ({ "in.wav", "out-twice.wav", "--float", "--bits", "24" });
    EXPECT_EQ (twice.exitCode, 2);
    EXPECT_TRUE (twice.output.contains ("give one")) << twice.output;
}

namespace
{
// A refusal, the words its message must hold, and the commands it
// suggests, each of which must then work.
struct Suggestion
{
    const char* what;
    // Given without --quiet, which the loop adds.
    juce::StringArray refused;
    const char* says;
    // These run in order in one folder and their outputs stay there, so a new row needs output
    // names no other row writes, or --force. Reusing the refused command's name, as with a.flac,
    // also shows that the refusal left no file behind.
    std::vector<juce::StringArray> suggested;
};
} // namespace

TEST_F (RenderTool, EveryRefusalsSuggestionWorks)
{
    writeWithSndfile (file ("float.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeWithSndfile (file ("int32.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_32);
    writeWithSndfile (file ("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 441000);
    // The row for an existing output needs this file in place first.
    ASSERT_EQ (run ({ "in.wav", "existing.wav", "--quiet" }).exitCode, 0);
    // A groove whose levels split (for --threshold auto).
    ASSERT_EQ (run ({ "--demo", "demo", "--quiet" }).exitCode, 0);

    const Suggestion suggestions[] {
        { "float input to FLAC",
          { "float.wav", "a.flac" },
          "add --bits 24, or write a .wav or .aif file",
          { { "float.wav", "a.flac", "--bits", "24" }, { "float.wav", "a.wav" }, { "float.wav", "a.aif" } } },
        { "32-bit input to FLAC",
          { "int32.wav", "b.flac" },
          "add --bits 24, or write a .wav or .aif file",
          { { "int32.wav", "b.flac", "--bits", "24" }, { "int32.wav", "b.wav" } } },
        { "--bits float to FLAC",
          { "in.wav", "c.flac", "--bits", "float" },
          "add --bits 24, or write a .wav or .aif file",
          { { "in.wav", "c.flac", "--bits", "24" }, { "in.wav", "c.wav", "--bits", "float" } } },
        { "--float to FLAC", { "in.wav", "d.flac", "--float" }, "add --bits 24", { { "in.wav", "d.wav", "--float" } } },
        { "an existing output",
          { "in.wav", "existing.wav" },
          "use --force",
          { { "in.wav", "existing.wav", "--force" } } },
        { "the input as output", { "in.wav", "in.wav" }, "choose another name", { { "in.wav", "other.wav" } } },
        { "--json without --analyse",
          { "in.wav", "--json", "r.json" },
          "give --analyse too",
          { { "in.wav", "--json", "r.json", "--analyse" } } },
        { "--analyse with an output",
          { "demo/groove.wav", "e.wav", "--analyse" },
          "drop OUT and --stems, or render with --threshold auto",
          { { "demo/groove.wav", "--analyse" }, { "demo/groove.wav", "e.wav", "--threshold", "auto" } } },
        { "two sample formats",
          { "in.wav", "f.wav", "--float", "--bits", "16" },
          "give one",
          { { "in.wav", "f.wav", "--bits", "16" } } },
        { "an unknown option", { "in.wav", "g.wav", "--loud" }, "see --help", { { "--help" } } },
    };

    for (const auto& s : suggestions)
    {
        SCOPED_TRACE (s.what);
        // A copy, as the table is const. The message must appear even with --quiet.
        auto refused = s.refused;
        refused.add ("--quiet");
        const auto result = run (refused);
        // Not a fixed code, as the rows mix kinds of refusal: a depth FLAC cannot hold gives 1,
        // two sample formats give 2.
        EXPECT_NE (result.exitCode, 0);
        EXPECT_TRUE (result.output.contains (s.says)) << result.output;

        for (auto suggested : s.suggested)
        {
            suggested.add ("--quiet");
            const auto tried = run (suggested);
            EXPECT_EQ (tried.exitCode, 0) << suggested.joinIntoString (" ") << ": " << tried.output;
        }
    }
}

TEST_F (RenderTool, VersionNamesTheRenderersVersion)
{
    const auto result = run ({ "--version" });
    EXPECT_EQ (result.exitCode, 0);
    // The version is spelled out here, so a new version number means changing this line. The space
    // after it keeps a longer number from matching.
    EXPECT_TRUE (result.output.startsWith ("quillanthorpe-render 1.0.0 ")) << result.output;
}

#if ! defined(_WIN32)
namespace
{
// This process's tag as the renderer names temporary files' owners.
juce::String ownTag()
{
    const auto stat = juce::File ("/proc/self/stat").loadFileAsString();
    // The command name stands in parentheses and may itself hold spaces or brackets, so the split
    // into fields starts after the last closing one.
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
    return juce::String ((int) getpid()) + "-" + fields[19];
}

juce::Array<juce::File> temporaryFiles (const juce::File& dir)
{
    juce::Array<juce::File> found;

    // The search goes into subfolders, so the temporary files of the stems are found along with
    // the one beside the output.
    for (const auto& entry : juce::RangedDirectoryIterator (dir, true, ".*.render-part", juce::File::findFiles))
        found.add (entry.getFile());

    return found;
}
} // namespace

// A render killed outright (SIGKILL: no handler runs) leaves its temporary
// files; the next render into the same folders removes them, and only them:
// a running render's and files that merely look alike stay.
TEST_F (RenderTool, ARenderKilledOutrightIsCleanedUpAfterByTheNext)
{
    // Three minutes: long enough to be caught at work.
    writeWithSndfile (file ("long.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100 * 180);

    // Started directly, as run() hands back an exit code and so cannot leave the program at work
    // while the test goes on.
    juce::ChildProcess render;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // The child inherits the working folder, which makes the relative names below point into the
    // test's folder. The old one is restored as soon as the child has started.
    dir.setAsCurrentWorkingDirectory();
    ASSERT_TRUE (render.start (
        juce::StringArray { QUILLANTHORPE_RENDER_PROGRAM, "long.wav", "out.wav", "--stems", "stems", "--quiet" }, 0));
    previous.setAsCurrentWorkingDirectory();

    // Killed as soon as its temporary files are there.
    for (int i = 0; i < 20000 && temporaryFiles (dir).size() < 2 && render.isRunning(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    // A render that had already finished would have nothing left to clean up, and the checks below
    // would prove nothing.
    ASSERT_TRUE (render.isRunning()) << "the render ended before it could be killed";
    ASSERT_TRUE (render.kill());
    // The process must be gone before the list is taken: until then its files could still change
    // and would count as those of a running render.
    render.waitForProcessToFinish (10000);
    const auto stale = temporaryFiles (dir);
    ASSERT_GE (stale.size(), 2) << "the killed render left no temporary files to clean";

    // A file of a render still at work (this process), and lookalikes.
    const auto running = file (".out.wav." + ownTag() + ".render-part");
    // Each name misses the pattern in one way: no owner tag at all, a tag whose second half is not
    // a number, and no leading dot.
    const auto lookalikes = { file (".out.wav.render-part"), file (".out.wav.12-ab.render-part"),
                              file ("out.wav.1-2.render-part") };
    ASSERT_TRUE (running.replaceWithText ("busy"));

    for (const auto& f : lookalikes)
        ASSERT_TRUE (f.replaceWithText ("mine"));

    // It writes to the same output and stems folder as the killed render, since that is where the
    // clean-up looks. --quiet is left out because the messages are checked below.
    const auto next = run ({ "long.wav", "out.wav", "--stems", "stems", "--force" });
    ASSERT_EQ (next.exitCode, 0) << next.output;

    for (const auto& f : stale)
    {
        EXPECT_FALSE (f.exists()) << f.getFullPathName();
        EXPECT_TRUE (next.output.contains (f.getFullPathName())) << "the render says it removed " << f.getFileName();
    }

    EXPECT_TRUE (running.exists()) << "a running render's temporary file was removed";

    for (const auto& f : lookalikes)
        EXPECT_TRUE (f.exists()) << f.getFullPathName();

    // Besides cleaning up, the second render must have finished its own work.
    EXPECT_TRUE (file ("out.wav").existsAsFile());
    EXPECT_TRUE (file ("stems/mix.wav").existsAsFile());
}
#endif
