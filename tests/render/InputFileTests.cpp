// The renderer on odd, damaged and hostile input files, made here from bytes:
// every file ends with one clear answer (a render of the frames it really
// holds, or one error line and nothing written), within bounded memory and
// time; a render killed by a signal leaves nothing behind; and the formats
// libsndfile adds render exactly as the same audio in WAV.
#include "RenderToolSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sndfile.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
using namespace RenderTest;

//==============================================================================
// Files from bytes.

class Bytes
{
public:
    Bytes& id (const char* fourCC) { return raw (fourCC, 4); }
    Bytes& raw (const void* data, size_t size)
    {
        block.append (data, size);
        return *this;
    }
    Bytes& raw (const juce::MemoryBlock& other)
    {
        block.append (other.getData(), other.getSize());
        return *this;
    }

    Bytes& le (juce::uint64 value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            byte ((value >> (8 * i)) & 0xff);

        return *this;
    }

    Bytes& be (juce::uint64 value, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            byte ((value >> (8 * i)) & 0xff);

        return *this;
    }

    Bytes& byte (juce::uint64 value)
    {
        const auto b = (juce::uint8) value;
        block.append (&b, 1);
        return *this;
    }

    Bytes& hex (const char* text)
    {
        juce::MemoryBlock data;
        data.loadFromHexString (text);
        return raw (data);
    }

    juce::MemoryBlock block;
};

// A little-endian chunk; size overrides the real body size.
Bytes chunk (const char* id, const Bytes& body, std::optional<juce::uint32> size = std::nullopt)
{
    Bytes b;
    b.id (id).le (size.value_or ((juce::uint32) body.block.getSize()), 4).raw (body.block);

    if ((body.block.getSize() & 1) != 0)
        b.byte (0);

    return b;
}

Bytes fmt (int tag, int channels, int rate, int bits)
{
    const auto align = channels * ((bits + 7) / 8);
    Bytes b;
    b.le ((juce::uint64) tag, 2)
        .le ((juce::uint64) channels, 2)
        .le ((juce::uint64) rate, 4)
        .le ((juce::uint64) (rate * align), 4)
        .le ((juce::uint64) align, 2)
        .le ((juce::uint64) bits, 2);
    return b;
}

Bytes riff (std::initializer_list<Bytes> chunks, const char* magic = "RIFF")
{
    Bytes body;
    body.id ("WAVE");

    for (const auto& c : chunks)
        body.raw (c.block);

    Bytes b;
    b.id (magic).le (std::strcmp (magic, "RIFF") == 0 ? body.block.getSize() : 0xffffffffu, 4).raw (body.block);
    return b;
}

// A deterministic test signal: bursts and quiet noise, as integers of the
// given width.
std::vector<juce::int32> testSignal (int frames, int channels, int bits)
{
    std::vector<juce::int32> values;
    juce::Random random (99);
    const auto full = (double) ((1 << (bits - 1)) - 1);

    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const auto loud = (i / 300) % 2 == 0;
            const auto value = loud ? 0.6 * std::sin (0.05 * i + c) : 0.01 * (random.nextDouble() * 2.0 - 1.0);
            values.push_back ((juce::int32) std::lround (value * full));
        }

    return values;
}

// The same values as samples `extraBits` wider (as they are stored).
std::vector<juce::int32> widened (std::vector<juce::int32> values, int extraBits)
{
    for (auto& v : values)
        v *= 1 << extraBits;

    return values;
}

// Samples of `bits` significant bits, stored left-justified in `bytes` bytes.
Bytes pcm (const std::vector<juce::int32>& values, int bits, int bytes, bool bigEndian)
{
    Bytes b;

    for (auto v : values)
    {
        const auto stored = (juce::uint64) (juce::uint32) (v << (8 * bytes - bits)) & ((1ull << (8 * bytes)) - 1);
        bigEndian ? b.be (stored, bytes) : b.le (stored, bytes);
    }

    return b;
}

Bytes wav (int channels, int bits, const std::vector<juce::int32>& values)
{
    return riff (
        { chunk ("fmt ", fmt (1, channels, 44100, bits)), chunk ("data", pcm (values, bits, bits / 8, false)) });
}

// AIFF with a sample size that need not be a whole number of bytes.
Bytes aiff (int channels, int bits, const std::vector<juce::int32>& values, bool withSound = true)
{
    const auto frames = values.size() / (size_t) channels;
    Bytes comm;
    comm.be ((juce::uint64) channels, 2)
        .be (frames, 4)
        .be ((juce::uint64) bits, 2)
        .hex ("400EAC44000000000000"); // 44100 Hz

    Bytes body;
    body.id ("AIFF");
    body.id ("COMM").be (comm.block.getSize(), 4).raw (comm.block);

    if (withSound)
    {
        const auto data = pcm (values, bits, (bits + 7) / 8, true);
        body.id ("SSND").be (data.block.getSize() + 8, 4).be (0, 4).be (0, 4).raw (data.block);
    }

    Bytes b;
    b.id ("FORM").be (body.block.getSize(), 4).raw (body.block);
    return b;
}

// A file written by libsndfile itself (the formats JUCE cannot write), from
// float samples or from 16-bit values (given exactly).
template <typename Sample>
juce::MemoryBlock sndfileBytes (const juce::File& scratch, int format, int channels,
                                const std::vector<Sample>& interleaved, int rate = 44100)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    auto* file = sf_open (scratch.getFullPathName().toRawUTF8(), SFM_WRITE, &info);

    if (file == nullptr)
    {
        ADD_FAILURE() << "libsndfile cannot write format " << std::hex << format << ": " << sf_strerror (nullptr);
        return {};
    }

    sf_command (file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if constexpr (std::is_same_v<Sample, float>)
    {
        sf_writef_float (file, interleaved.data(), (sf_count_t) interleaved.size() / channels);
    }
    else
    {
        std::vector<int> leftJustified;

        for (auto v : interleaved)
            leftJustified.push_back (v * 65536);

        sf_writef_int (file, leftJustified.data(), (sf_count_t) interleaved.size() / channels);
    }

    sf_close (file);

    juce::MemoryBlock bytes;
    scratch.loadFileAsData (bytes);
    scratch.deleteFile();
    return bytes;
}

// What libsndfile decodes from a file: the audio as the renderer reads it.
std::vector<float> sndfileDecode (const juce::File& file, int& channels)
{
    SF_INFO info {};
    auto* f = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (f == nullptr)
        return {};

    channels = info.channels;
    std::vector<float> samples;
    std::vector<float> piece (4096 * (size_t) info.channels);
    sf_count_t got = 0;

    while ((got = sf_readf_float (f, piece.data(), 4096)) > 0)
        samples.insert (samples.end(), piece.begin(), piece.begin() + got * info.channels);

    sf_close (f);
    return samples;
}

std::vector<float> toFloats (const std::vector<juce::int32>& values, int bits)
{
    std::vector<float> floats;

    for (auto v : values)
        floats.push_back ((float) v / (float) (1 << (bits - 1)));

    return floats;
}

// JUCE's replaceWithData deletes the file for no bytes: an empty file is made.
void writeBytes (const juce::File& target, const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty())
    {
        ASSERT_TRUE (target.deleteFile() && target.create());
        return;
    }

    ASSERT_TRUE (target.replaceWithData (bytes.getData(), bytes.getSize()));
}

// Bytes from a fixed seed.
juce::MemoryBlock randomBytes (size_t size)
{
    juce::MemoryBlock bytes (size);
    juce::Random random (2027);

    for (size_t i = 0; i < size; ++i)
        static_cast<juce::uint8*> (bytes.getData())[i] = (juce::uint8) random.nextInt (256);

    return bytes;
}

// A small picture, as a PNG file.
juce::MemoryBlock pngBytes()
{
    juce::Image image (juce::Image::RGB, 8, 8, true);
    image.setPixelAt (3, 4, juce::Colours::orange);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// A zip archive holding a text file.
juce::MemoryBlock zipBytes()
{
    juce::MemoryBlock text;
    text.append ("Pops and Ghosts", 15);
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (text, false), 9, "readme.txt", juce::Time (2027, 0, 5, 0, 0));
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

constexpr const char* notAudio = "is not an audio file the renderer reads (WAV, RF64, Wave64, AIFF, CAF, FLAC or Ogg)";

// A file of the audio fuzzer's corpus (fuzz/corpus/audio).
juce::MemoryBlock corpusFile (const char* name)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (juce::File (QUILLANTHORPE_AUDIO_CORPUS).getChildFile (name).loadFileAsData (bytes)) << name;
    return bytes;
}

//==============================================================================

// Runs the renderer with an address-space and CPU-time cap, so that a file
// that makes it balloon or spin fails the test instead of the machine.
RunResult runCapped (const juce::StringArray& arguments, const juce::File& dir)
{
    juce::StringArray capped { "--as=2147483648", "--cpu=60", QUILLANTHORPE_RENDER_PROGRAM };
    capped.addArray (arguments);
    return runTool (capped, dir, "prlimit");
}

class InputFiles : public RenderTool
{
protected:
    void put (const juce::String& name, const juce::MemoryBlock& bytes) { writeBytes (file (name), bytes); }
};

TEST_F (InputFiles, DamagedFilesGetOneClearAnswer)
{
    const auto stereo16 = testSignal (2000, 2, 16);
    const auto whole = wav (2, 16, stereo16);

    // Cut off part-way through the audio: the header claims 2000 frames.
    juce::MemoryBlock cut (whole.block.getData(), 44 + 1200 * 4 + 3);
    juce::MemoryBlock cutHeader (whole.block.getData(), 30);

    // A FLAC file whose stream information claims 2^32 - 1 frames, one with
    // garbage where its frames should be, and one cut off half-way.
    const auto flac = sndfileBytes (file ("scratch.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, stereo16);
    const auto longer = testSignal (40000, 2, 16);
    const auto flacLonger = sndfileBytes (file ("scratch.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, longer);
    auto flacLong = flac;
    static_cast<juce::uint8*> (flacLong.getData())[21] &= 0xf0;
    for (int i = 22; i < 26; ++i)
        static_cast<juce::uint8*> (flacLong.getData())[i] = 0xff;
    auto flacGarbage = flac;
    juce::Random garbage (7);
    for (size_t i = 8 + 4 + 34; i < flacGarbage.getSize(); ++i)
        static_cast<juce::uint8*> (flacGarbage.getData())[i] = (juce::uint8) garbage.nextInt (256);
    juce::MemoryBlock flacCut (flacLonger.getData(), flacLonger.getSize() / 2);

    const auto mono8 = testSignal (100, 1, 8);
    Bytes mono8Data;
    for (auto v : mono8)
        mono8Data.byte ((juce::uint64) (v + 128));

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* refusal = nullptr;              // the error line names this; nullptr: it renders
        std::optional<juce::MemoryBlock> sameAs {}; // renders as this clean file does
        const char* warning = nullptr;              // the render's one warning line names this
    };

    // A table laid out by hand:
    // clang-format off
    const Case cases[] {
        // Channel counts: a 16-bit count read as negative, too many to take, none.
        { "channels-0x8000.wav", Bytes().hex ("524946462400000057415645666d7420100000000100008044ac000010b10200040010006461746100000000").block,
          "too many channels" },
        { "channels-262.wav", wav (262, 16, testSignal (20, 262, 16)).block, "has 262 channels; the renderer takes 1 to 64" },
        { "channels-1441-float.wav", riff ({ chunk ("fmt ", fmt (3, 1441, 44100, 32)), chunk ("data", Bytes().le (0, 8 * 1441)) }).block,
          "too many channels" },
        { "channels-0.wav", riff ({ chunk ("fmt ", fmt (1, 0, 44100, 16)), chunk ("data", Bytes().le (0, 4)) }).block, "cannot be read" },

        // Sample formats and depths: float of another width than 32 or 64
        // bits is refused; 12 and 20-bit AIFF read as the 16 and 24-bit
        // samples they are stored in.
        { "float-24bit.wav", riff ({ chunk ("fmt ", fmt (3, 1, 44100, 24)), chunk ("data", Bytes().le (0, 30)) }).block, "cannot be read" },
        { "aiff-12bit.aiff", aiff (2, 12, testSignal (2000, 2, 12)).block, nullptr, wav (2, 16, widened (testSignal (2000, 2, 12), 4)).block },
        { "aiff-20bit.aiff", aiff (1, 20, testSignal (1500, 1, 20)).block, nullptr, wav (1, 24, widened (testSignal (1500, 1, 20), 4)).block },
        { "wav-8bit.wav", riff ({ chunk ("fmt ", fmt (1, 1, 44100, 8)), chunk ("data", mono8Data) }).block, nullptr, aiff (1, 8, mono8).block },

        // Lengths: a data size far past the file's end, a file cut off in its
        // audio or in its header, RF64 and FLAC lengths that promise more.
        { "data-ffffffff.wav", Bytes().hex ("524946462400000057415645666d74201000000001000100401f0000401f00000100080064617461ffffffff").block,
          "holds none of the audio its header claims" },
        { "cut.wav", cut, nullptr, wav (2, 16, std::vector<juce::int32> (stereo16.begin(), stereo16.begin() + 2400)).block,
          "ends early: its header claims 2000 frames, it holds 1200" },
        { "cut-header.wav", cutHeader, "cannot be read" },
        { "rf64-huge.wav", riff ({ chunk ("ds64", Bytes().le (1ull << 40, 8).le (1ull << 40, 8).le (1ull << 38, 8).le (0, 4)),
                                   chunk ("fmt ", fmt (1, 2, 44100, 16)), chunk ("data", pcm (stereo16, 16, 2, false), 0xffffffffu) }, "RF64").block,
          nullptr, whole.block, "ends early: its header claims 274877906944 frames, it holds 2000" },
        { "flac-claims-2^32.flac", flacLong, nullptr, whole.block, "ends early: its header claims 4294967295 frames, it holds 2000" },
        { "flac-garbage.flac", flacGarbage, "cannot be read: unknown error in flac decoder" },
        { "flac-cut.flac", flacCut, nullptr, std::nullopt, "ends early: its header claims 40000 frames, it holds 16384" },

        // Chunk sizes that reach far past the file's end.
        { "bext-7fffffff.wav", riff ({ chunk ("fmt ", fmt (1, 2, 44100, 16)), chunk ("bext", Bytes().le (0, 16), 0x7fffffff),
                                       chunk ("data", pcm (stereo16, 16, 2, false)) }).block, "cannot be read" },
        { "smpl-ffffffff.wav", riff ({ chunk ("fmt ", fmt (1, 2, 44100, 16)), chunk ("smpl", Bytes().le (0, 36), 0xffffffffu),
                                       chunk ("data", pcm (stereo16, 16, 2, false)) }).block, "cannot be read" },

        // Missing or misplaced chunks.
        { "no-data.wav", riff ({ chunk ("fmt ", fmt (1, 2, 44100, 16)) }).block, "cannot be read" },
        { "data-before-fmt.wav", riff ({ chunk ("data", pcm (stereo16, 16, 2, false)), chunk ("fmt ", fmt (1, 2, 44100, 16)) }).block, "cannot be read" },
        { "data-size-0.wav", riff ({ chunk ("fmt ", fmt (1, 2, 44100, 16)), Bytes().id ("data").le (0, 4).raw (pcm (stereo16, 16, 2, false).block) }).block,
          "claims no audio in its header, but 8000 bytes follow it" },
        { "aiff-no-ssnd.aiff", aiff (2, 16, stereo16, false).block, "cannot be read" },

        // Files a fuzzer made, from its corpus: chunks that contradict each
        // other about where the audio starts (an RF64 ds64 chunk whose size
        // leads past a first fmt and data pair to a second one; a Wave64
        // chunk whose GUID libsndfile takes for the data chunk's), and a
        // ds64 data size near 2^63 that sent libsndfile's seeks past what a
        // position holds (it holds no audio: an empty render).
        { "contradiction-rf64.wav", corpusFile ("contradiction-rf64-ds64-size-skips-to-second-data.wav"),
          "has chunks that contradict each other (its audio could start at byte 104 or at byte 232)" },
        { "contradiction-w64.w64", corpusFile ("contradiction-w64-chunk-guid-hashes-as-data.w64"),
          "has chunks that contradict each other (its audio could start at byte 104 or at byte 424)" },
        // What users drop by mistake: random bytes, nothing, text, an image,
        // a document, an archive, and compressed audio the renderer does not
        // read (an MP3 libsndfile wrote, the start of an M4A).
        { "random-1.bin", randomBytes (1), notAudio },
        { "random-12.bin", randomBytes (12), notAudio },
        { "random-100.bin", randomBytes (100), notAudio },
        { "random-1000.bin", randomBytes (1000), notAudio },
        { "random-65536.bin", randomBytes (65536), notAudio },
        { "empty.wav", {}, notAudio },
        { "notes.txt", Bytes().raw ("Snare, take 3: ghost notes too loud in bar 12.\n", 48).block, notAudio },
        { "cover.png", pngBytes(), notAudio },
        { "sheet.pdf", Bytes().raw ("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n%%EOF\n", 50).block, notAudio },
        { "stems.zip", zipBytes(), notAudio },
        { "take.mp3", sndfileBytes (file ("scratch.mp3"), SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, toFloats (stereo16, 16)),
          "is MP3 audio, which the renderer does not read (it reads WAV, RF64, Wave64, AIFF, CAF, FLAC and Ogg)" },
        { "take.m4a", Bytes().be (24, 4).id ("ftyp").id ("M4A ").be (0, 4).id ("M4A ").id ("isom").be (8, 4).id ("mdat").block,
          "is MP4 (M4A, AAC or ALAC) audio, which the renderer does not read" },

        { "overflow-rf64.wav", corpusFile ("overflow-rf64-data-size-near-2-63.wav"), nullptr, riff ({ chunk ("fmt ", fmt (1, 2, 44100, 16)),
                                                                                                         chunk ("data", {}) }).block },
    };
    // clang-format on

    for (const auto& c : cases)
        put (c.name, c.bytes);

    // The web engine's tests (tests/web) take the same table: with
    // QUILLANTHORPE_DAMAGED_FILES naming a folder, the files go there too.
    if (const auto* copyTo = std::getenv ("QUILLANTHORPE_DAMAGED_FILES"))
    {
        for (const auto& c : cases)
            writeBytes (juce::File (copyTo).getChildFile (c.name), c.bytes);
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = snapshot();
        const auto result = runCapped ({ c.name, "out.wav", "--stems", "stems", "--float", "--quiet", "--force" }, dir);
        const auto text = result.output.trim();

        if (c.refusal != nullptr)
        {
            EXPECT_EQ (result.exitCode, 1) << text;
            EXPECT_TRUE (text.startsWith ("quillanthorpe-render: error: input " + file (c.name).getFullPathName()))
                << text;
            EXPECT_TRUE (text.contains (c.refusal)) << text;
            EXPECT_EQ (text.indexOfChar ('\n'), -1) << "more than one line: " << text;
            EXPECT_TRUE (snapshot() == before) << "the failed render left files behind";
            continue;
        }

        ASSERT_EQ (result.exitCode, 0) << text;

        if (c.warning != nullptr)
        {
            EXPECT_TRUE (text.startsWith ("quillanthorpe-render: warning: input " + file (c.name).getFullPathName()))
                << text;
            EXPECT_TRUE (text.contains (c.warning)) << text;
            EXPECT_EQ (text.indexOfChar ('\n'), -1) << "more than one line: " << text;
        }
        else
        {
            EXPECT_TRUE (text.isEmpty()) << text;
        }

        const auto output = readAudio (file ("out.wav"));
        ASSERT_TRUE (output.valid);

        if (c.sameAs.has_value())
        {
            put ("same.wav", *c.sameAs);
            const auto reference = runCapped ({ "same.wav", "same-out.wav", "--float", "--quiet", "--force" }, dir);
            ASSERT_EQ (reference.exitCode, 0) << reference.output;
            const auto expected = readAudio (file ("same-out.wav"));
            ASSERT_EQ (output.samples.getNumSamples(), expected.samples.getNumSamples());
            ASSERT_EQ (output.samples.getNumChannels(), expected.samples.getNumChannels());

            for (int ch = 0; ch < expected.samples.getNumChannels(); ++ch)
                EXPECT_EQ (std::memcmp (output.samples.getReadPointer (ch), expected.samples.getReadPointer (ch),
                                        sizeof (float) * (size_t) expected.samples.getNumSamples()),
                           0)
                    << "channel " << ch << " differs from the clean file's render";
        }

        file ("out.wav").deleteFile();
        file ("stems").deleteRecursively();
    }
}

TEST_F (InputFiles, HugeAndInfiniteSamplesAreAnalysedAndPlotted)
{
    // Float samples near -1e38 (the HQ interpolation takes them past the
    // float range) and plain infinities, with a note of ordinary level.
    put (
        "huge.wav",
        Bytes()
            .hex (
                "524946463000000057415645666d7420100000000300010044ac000010b1020004002000646174610c000000d7fed7fe5efc5efcb2fcb2fc")
            .block);

    std::vector<float> samples (44100, 0.0f);
    samples[1000] = std::numeric_limits<float>::infinity();
    samples[20000] = -std::numeric_limits<float>::infinity();
    samples[30000] = 0.5f;
    put ("infinite.wav", sndfileBytes (file ("scratch.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, samples));

    for (const auto* name : { "huge.wav", "infinite.wav" })
    {
        SCOPED_TRACE (name);
        const auto result =
            runCapped ({ name, "--analyse", "--json", "report.json", "--plot", "plot.png", "--force" }, dir);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.contains ("gate check at")) << result.output;

        const auto json = juce::JSON::parse (file ("report.json").loadFileAsString());
        ASSERT_TRUE (json.isObject()) << "not JSON: " << file ("report.json").loadFileAsString();
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (file ("plot.png")).isValid());
    }
}

//==============================================================================

pid_t spawnRender (const juce::StringArray& arguments, const juce::File& dir)
{
    std::vector<std::string> storage { QUILLANTHORPE_RENDER_PROGRAM };

    for (const auto& a : arguments)
        storage.push_back (a.toStdString());

    std::vector<char*> argv;

    for (auto& s : storage)
        argv.push_back (s.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addchdir_np (&actions, dir.getFullPathName().toRawUTF8());
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    // The signals at their defaults, whatever this test inherited (a shell
    // starts background jobs with SIGINT ignored).
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t defaults;
    sigemptyset (&defaults);
    for (auto s : { SIGINT, SIGTERM, SIGHUP })
        sigaddset (&defaults, s);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    return pid;
}

TEST_F (InputFiles, SignalsLeaveNoTemporaryFiles)
{
    // A minute of audio rendered one sample at a time takes long enough to be
    // caught with every output open.
    const auto values = testSignal (44100 * 60, 2, 16);
    put ("long.wav", wav (2, 16, values).block);
    const auto before = snapshot();

    for (const auto signal : { SIGTERM, SIGINT, SIGHUP })
    {
        SCOPED_TRACE (strsignal (signal));
        const auto pid =
            spawnRender ({ "long.wav", "out.wav", "--stems", "stems", "--plot", "plot.png", "--block", "1" }, dir);
        ASSERT_GT (pid, 0);

        // Wait until the stems folder holds the three temporary stems.
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;
        while (file ("stems").getNumberOfChildFiles (juce::File::findFiles) < 3
               && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));

        EXPECT_EQ (file ("stems").getNumberOfChildFiles (juce::File::findFiles, "*"), 3)
            << "the render never opened its stems";
        kill (pid, signal);

        int status = 0;
        ASSERT_EQ (waitpid (pid, &status, 0), pid);
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signal) << "status " << status;
        EXPECT_TRUE (snapshot() == before) << "the killed render left files behind";
        file ("stems").deleteRecursively();
    }
}

//==============================================================================

TEST_F (InputFiles, NewlyReadableFormatsRenderAsTheSameAudioInWav)
{
    const auto values = testSignal (3000, 2, 16);
    const auto floats = toFloats (values, 16);

    struct Case
    {
        const char* name;
        int format;
        int rate = 44100;
    };

    const Case cases[] {
        { "in.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24 },
        { "in.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16 },
        { "in.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT },
        { "alac.caf", SF_FORMAT_CAF | SF_FORMAT_ALAC_16 },
        { "double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE },
        { "ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW },
        { "ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM },
        { "aifc.aiff", SF_FORMAT_AIFF | SF_FORMAT_ALAW },
        { "vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS },
        { "opus.ogg", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000 }, // Opus runs at 48 kHz
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        put (c.name, sndfileBytes (file (juce::String ("scratch-") + c.name), c.format, 2, floats, c.rate));

        // The same audio, as libsndfile decodes it, in a float WAV.
        int channels = 0;
        const auto decoded = sndfileDecode (file (c.name), channels);
        ASSERT_EQ (channels, 2);
        ASSERT_FALSE (decoded.empty());
        put ("same.wav", sndfileBytes (file ("scratch.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, decoded, c.rate));

        const auto result = runCapped ({ c.name, "out.wav", "--float", "--quiet", "--force" }, dir);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto reference = runCapped ({ "same.wav", "same-out.wav", "--float", "--quiet", "--force" }, dir);
        ASSERT_EQ (reference.exitCode, 0) << reference.output;

        juce::MemoryBlock a, b;
        ASSERT_TRUE (file ("out.wav").loadFileAsData (a));
        ASSERT_TRUE (file ("same-out.wav").loadFileAsData (b));
        EXPECT_EQ (a.getSize(), b.getSize());
        EXPECT_TRUE (a == b) << "the render differs from the same audio's render in WAV";
    }
}
} // namespace
