// The VST 3 module as a VST 3 host sees it: entry points, factory,
// classes, component, edit controller and state stream.

#include "Platform.h"
#include "Vst3Host.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <pluginterfaces/gui/iplugview.h>

#ifdef QUILLANTHORPE_FACTORY_PRESETS
 #include "FactoryPresets.h"
#endif

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

using namespace Vst3;

namespace
{
// The controller test expects this ID on the parameter that follows the nine plug-in parameters,
// and the state test sends it with a block to switch the bypass on.
constexpr Vst::ParamID hostBypassId = 0x62797073; // "byps"

/** A text field holds `expected`, zero-terminated and zero-filled to its size. */
template <typename Char>
void expectField (const Char* field, std::size_t size, const std::basic_string<Char>& expected, const char* what)
{
    SCOPED_TRACE (what);
    // The strict comparison leaves room for the terminator and keeps the reads below inside the
    // field. A failed ASSERT leaves this helper alone, so the calling test goes on to its next
    // field.
    ASSERT_LT (expected.size(), size);
    EXPECT_EQ (std::basic_string<Char> (field, expected.size()), expected);
    // The range starts at the terminator, so one check covers both the terminating zero and the
    // fill after it. It proves something only if the struct held other bytes before the call,
    // which is why callers run poison first.
    EXPECT_TRUE (std::all_of (field + expected.size(), field + size,
                              [] (Char c)
                              {
        return c == 0;
    })) << "not zero-filled after the text";
}

// Takes the field as an array reference, so its size comes from the declared type and can't be
// given wrongly by the caller. The explicit template argument then picks the pointer version
// above.
template <std::size_t N>
void expectField (const char (&field)[N], const std::string& expected, const char* what)
{
    expectField<char> (field, N, expected, what);
}

// The same for the UTF-16 fields. The cast lets the text be compared with u"" literals whichever
// 16-bit type the SDK uses for char16 on the platform.
template <std::size_t N>
void expectField (const char16 (&field)[N], const std::u16string& expected, const char* what)
{
    expectField<char16_t> (reinterpret_cast<const char16_t*> (field), N, expected, what);
}

/** A class ID as the algorithm builds it: "VS" and the class letter, the
    VST 2 unique ID as eight digits, then the first nine bytes of the plug-in
    name in lower case (zero past its end), all as upper-case hex digits. */
std::string expectedClassId (char classLetter)
{
    // Seven bytes here and nine from the name make the 16 bytes of a class ID, or 32 hex digits.
    // For 'T' the result begins 56 53 54 4C and ends with the digits of "quillanth".
    std::string bytes { 'V', 'S', classLetter, 'L', 'v', '3', 'd' };
    const std::string name = "Quillanthorpe";

    // The bounds test pads a name of fewer than nine characters with zero bytes, so the ID keeps
    // its length. The cast to unsigned char is needed because std::tolower is undefined for
    // negative char values.
    for (std::size_t i = 0; i < 9; ++i)
        bytes += i < name.size() ? static_cast<char> (std::tolower (static_cast<unsigned char> (name[i]))) : '\0';

    return hex (bytes.data(), bytes.size());
}

// Fills a struct with a non-zero pattern before the module writes to it. A field the module leaves
// alone, or text it doesn't zero-fill, then fails its check; in a zeroed struct both would pass
// unnoticed. Call it before the getter, since it overwrites the whole struct. It suits plain data
// structs only.
template <typename Struct>
void poison (Struct& s)
{
    std::memset (static_cast<void*> (&s), 0xCC, sizeof (s));
}

// Reads four bytes, highest first: 00 01 00 00 gives 0x10000. The bytes are widened before the
// shift so that a top byte of 0x80 or more doesn't overflow an int, and at() throws on a short
// stream instead of reading past it.
std::uint32_t bigEndian (const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return static_cast<std::uint32_t> (bytes.at (offset)) << 24
        | static_cast<std::uint32_t> (bytes.at (offset + 1)) << 16
        | static_cast<std::uint32_t> (bytes.at (offset + 2)) << 8 | static_cast<std::uint32_t> (bytes.at (offset + 3));
}

std::uint64_t littleEndian64 (const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    std::uint64_t v = 0;

    // Runs from the last byte to the first, because the condition tests i before lowering it: i
    // takes the values 7 down to 0. The bytes 30 00 00 00 00 00 00 00 give 48.
    for (std::size_t i = 8; i-- > 0;)
        v = v << 8 | bytes.at (offset + i);

    return v;
}

// Copies a range out as text for comparison with tags. It has no bounds check of its own, so
// offset + size must lie within the bytes; parseState checks the stream's length before its first
// call.
std::string chars (const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t size)
{
    return std::string (bytes.begin() + static_cast<std::ptrdiff_t> (offset),
                        bytes.begin() + static_cast<std::ptrdiff_t> (offset + size));
}

/** A state stream taken apart: the wrapper's framing around the processor chunk. */
struct StateParts
{
    // The last word of the 16-byte header. It stays 0 when parseState gives up on a short stream,
    // so a test should not take 0 alone as proof of a good header.
    std::uint32_t headerBypass = 0;
    // The processor's own bytes, without the bank header before them or the trailer after them.
    std::vector<std::uint8_t> processorChunk;
    // Stays an invalid tree when the stream is too short or the trailer's stored length doesn't
    // fit it.
    juce::ValueTree privateData;
};

// The first header is a tag and three 32-bit words. The second ends with the 32-bit chunk size at
// its offset 156, so in a whole stream that size is at 172 and the data begins at 176.
constexpr std::size_t vstwHeaderSize = 16, bankHeaderSize = 160;
// Fifteen characters, stored without a terminating zero at the very end of the stream. The tree
// inside the trailer has the same text as its type name, there followed by a zero.
const std::string trailerId = "JUCEPrivateData";

/** Checks the framing of a state stream and returns its parts, given the
    size of the processor chunk that it should hold. */
StateParts parseState (const std::vector<std::uint8_t>& s, std::size_t chunkSize)
{
    StateParts parts;
    // The stream records the size of chunk and trailer together but not where one ends and the
    // other starts. That is why the caller has to supply chunkSize: a chunk of 100 bytes puts the
    // trailer at 276.
    const auto trailerStart = vstwHeaderSize + bankHeaderSize + chunkSize;

    // The shortest possible trailer takes 31 bytes: eight zeros, an eight-byte length and the
    // 15-character identifier. EXPECT_GE records the failure without stopping, and an ASSERT can't
    // be used in a function that returns a value, so the test below returns before the fixed
    // offsets are read.
    EXPECT_GE (s.size(), trailerStart + 8 + 8 + trailerId.size());
    if (s.size() < trailerStart + 8 + 8 + trailerId.size())
        return parts;

    // "VstW" header: size of the rest of the header, version, host bypass.
    EXPECT_EQ (chars (s, 0, 4), "VstW");
    // Counts the two words after this one, version and bypass, and leaves out the tag and the size
    // itself.
    EXPECT_EQ (bigEndian (s, 4), 8u);
    EXPECT_EQ (bigEndian (s, 8), 1u);
    // Handed back unchecked, because the expected value depends on the test.
    parts.headerBypass = bigEndian (s, 12);

    // VST 2 bank header, big-endian.
    const auto b = vstwHeaderSize;
    // Everything after the bank header, trailer included. With a 100-byte chunk and 29 bytes of
    // private data it is 100 + 8 + 29 + 8 + 15 = 160.
    const auto dataSize = s.size() - (b + bankHeaderSize);
    EXPECT_EQ (chars (s, b, 4), "CcnK");
    // The bank's size leaves out its own tag and size word, eight bytes together. For 160 bytes of
    // data it is 152 + 160 = 312.
    EXPECT_EQ (bigEndian (s, b + 4), bankHeaderSize - 8 + dataSize) << "byte size";
    EXPECT_EQ (chars (s, b + 8, 4), "FBCh");
    EXPECT_EQ (bigEndian (s, b + 12), 2u) << "bank version";
    EXPECT_EQ (bigEndian (s, b + 16), 0x4C763364u) << "fxID 'Lv3d'";
    EXPECT_EQ (bigEndian (s, b + 20), 0x10000u) << "fxVersion";
    EXPECT_TRUE (std::all_of (s.begin() + static_cast<std::ptrdiff_t> (b + 24),
                              s.begin() + static_cast<std::ptrdiff_t> (b + 156),
                              [] (std::uint8_t x)
                              {
        return x == 0;
    })) << "program count and reserved bytes are zero";
    // The chunk size in the bank header covers the trailer too; a reader that takes it for the
    // processor's part alone would read the trailer as settings.
    EXPECT_EQ (bigEndian (s, b + 156), dataSize) << "chunk size";

    parts.processorChunk.assign (s.begin() + static_cast<std::ptrdiff_t> (b + bankHeaderSize),
                                 s.begin() + static_cast<std::ptrdiff_t> (trailerStart));

    // Trailer: eight zero bytes, the private data, its size, the identifier.
    EXPECT_EQ (littleEndian64 (s, trailerStart), 0u);
    EXPECT_EQ (chars (s, s.size() - trailerId.size(), trailerId.size()), trailerId);
    // The length stands just before the identifier, 23 bytes from the end, so the trailer is found
    // by reading backwards from the end of the stream.
    const auto privateSize = littleEndian64 (s, s.size() - trailerId.size() - 8);
    EXPECT_EQ (trailerStart + 8 + privateSize + 8 + trailerId.size(), s.size()) << "private data size";

    // Tests the sum again because the EXPECT above doesn't stop the function. The tree is parsed
    // only when the stored length accounts for the stream exactly, so readFromData isn't given a
    // length that runs past the buffer.
    if (trailerStart + 8 + privateSize + 8 + trailerId.size() == s.size())
        parts.privateData =
            juce::ValueTree::readFromData (s.data() + trailerStart + 8, static_cast<std::size_t> (privateSize));

    return parts;
}

// The counterpart of bigEndian: shifts of 24, 16, 8 and 0 put the highest byte first, and the cast
// keeps the low eight bits of each result. 0x10000 becomes 00 01 00 00.
void appendBigEndian (std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back (static_cast<std::uint8_t> (v >> shift));
}

/** A state stream in the "VstW" framing around a processor chunk, as a VST 3
    host may have stored it (without the private-data trailer). */
std::vector<std::uint8_t> vstwState (const std::vector<std::uint8_t>& chunk)
{
    std::vector<std::uint8_t> s { 'V', 's', 't', 'W' };
    appendBigEndian (s, 8);
    appendBigEndian (s, 1);
    // The header's bypass word is off in the streams built here. A test that wants the bypass on
    // has to say so in the private data.
    appendBigEndian (s, 0);
    s.insert (s.end(), { 'C', 'c', 'n', 'K' });
    // The same sum that parseState expects: a chunk of 100 bytes gives 252.
    appendBigEndian (s, static_cast<std::uint32_t> (bankHeaderSize - 8 + chunk.size()));
    s.insert (s.end(), { 'F', 'B', 'C', 'h' });
    appendBigEndian (s, 2);
    appendBigEndian (s, 0x4C763364);
    appendBigEndian (s, 0x10000);
    // At this point the stream is 40 bytes long. Growing it to 172 adds the 132 zero bytes that
    // parseState looks for and puts the next word, the chunk size, at its fixed place.
    s.resize (vstwHeaderSize + 156, 0);
    appendBigEndian (s, static_cast<std::uint32_t> (chunk.size()));
    s.insert (s.end(), chunk.begin(), chunk.end());
    return s;
}
/** The "VstW" framing around a processor chunk followed by the private-data
    trailer of a default instance's state, as the plug-in writes it. */
std::vector<std::uint8_t> withTrailer (const std::vector<std::uint8_t>& chunk)
{
    // Borrows the trailer from a module instance instead of building one, so the result carries
    // what the module itself writes for default settings, with the host bypass off.
    Instance instance;
    const auto defaults = instance.getState();
    // Holds only if the default processor chunk in the stream is as long as inProcessState().
    // FramingAroundTheProcessorChunk compares the two byte for byte, so look at that test first if
    // this one's users fail.
    const auto trailerStart =
        static_cast<std::ptrdiff_t> (vstwHeaderSize + bankHeaderSize + HostTest::inProcessState().size());
    const std::vector<std::uint8_t> trailer (defaults.begin() + trailerStart, defaults.end());

    // Chunk and trailer are joined before the framing is added, so that both sizes in the bank
    // header count the trailer.
    auto combined = chunk;
    combined.insert (combined.end(), trailer.begin(), trailer.end());
    return vstwState (combined);
}

// Writes the lowest byte first and drops whatever doesn't fit in the given number of bytes. 48 in
// eight bytes is 30 followed by seven zeros. The count must not exceed 8, since a shift by 64 bits
// is undefined.
void appendLittleEndian (std::vector<std::uint8_t>& s, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        s.push_back (static_cast<std::uint8_t> (value >> (8 * i)));
}

/** A .vstpreset file holding one "Comp" entry: a 48-byte header (tag, version,
    the class ID as text, the chunk list's offset), the entry's data, then the
    chunk list. */
std::vector<std::uint8_t> presetFile (const std::vector<std::uint8_t>& componentData)
{
    // The component's class ID, as expectedClassId ('T') gives it. Its 32 characters bring the
    // header to 4 + 4 + 32 + 8 = 48 bytes, the offset written for the entry below.
    const std::string classId = "5653544C7633647175696C6C616E7468";
    std::vector<std::uint8_t> s { 'V', 'S', 'T', '3' };
    appendLittleEndian (s, 1, 4);
    s.insert (s.end(), classId.begin(), classId.end());
    // The chunk list follows the data, so its offset depends on the data's size: 48 + 300 = 348
    // for an entry of 300 bytes. This field begins at offset 40, where the damaged-framing test
    // overwrites it.
    appendLittleEndian (s, 48 + componentData.size(), 8);
    s.insert (s.end(), componentData.begin(), componentData.end());
    s.insert (s.end(), { 'L', 'i', 's', 't' });
    appendLittleEndian (s, 1, 4);
    s.insert (s.end(), { 'C', 'o', 'm', 'p' });
    appendLittleEndian (s, 48, 8);
    // The entry's size is the last field of the file. The damaged-framing test relies on this when
    // it overwrites bytes counted from the end.
    appendLittleEndian (s, componentData.size(), 8);
    return s;
}

// Replaces bytes in place and doesn't lengthen the stream, so the offset plus the number of bytes
// must lie within it.
void overwrite (std::vector<std::uint8_t>& s, std::size_t offset, std::initializer_list<std::uint8_t> bytes)
{
    std::copy (bytes.begin(), bytes.end(), s.begin() + static_cast<std::ptrdiff_t> (offset));
}
} // namespace

TEST (Vst3Module, ExportsItsEntryPointsAndNothingElse)
{
    // GetPluginFactory and the platform's pair of entry and exit functions.
    EXPECT_EQ (HostTest::exportedSymbols (module().getPath()), HostTest::Platform::vst3Exports());

    for (const auto& name : HostTest::Platform::vst3Exports())
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (module().contains (module().symbol (name.c_str())));
    }

    // Hosts may enter the module more than once; entries and exits pair up.
    EXPECT_TRUE (HostTest::Platform::enterVst3Module (module()));
    EXPECT_TRUE (HostTest::Platform::exitVst3Module (module()));
}

TEST (Vst3Module, OneFactoryWhileItIsHeld)
{
    // Both references are held at the same time. Were the first released before the second
    // request, equal pointers could also come from a new object at a reused address.
    const auto first = factory(), second = factory();
    ASSERT_TRUE (first);
    EXPECT_EQ (first.get(), second.get());
}

TEST (Vst3Factory, FactoryInformation)
{
    const auto f = factory();
    ASSERT_TRUE (f);

    PFactoryInfo info;
    poison (info);
    ASSERT_EQ (f->getFactoryInfo (&info), kResultOk);
    expectField (info.vendor, "Orrin Tallowe", "vendor");
    expectField (info.url, "", "url");
    expectField (info.email, "", "email");
    // Compared for equality, so a further flag beside the Unicode one fails too.
    EXPECT_EQ (info.flags, 16) << "Unicode only";
}

TEST (Vst3Factory, ClassIdsDerivedFromTheVst2Identity)
{
    // The IDs are also pinned as literals. Hosts find a plug-in in saved projects by its class ID,
    // so a change of name or unique ID that alters them must fail here, even though the helper and
    // the module might still agree.
    EXPECT_EQ (expectedClassId ('T'), "5653544C7633647175696C6C616E7468");
    EXPECT_EQ (expectedClassId ('E'), "5653454C7633647175696C6C616E7468");

    const auto f = factory();
    ASSERT_TRUE (f);
    ASSERT_EQ (f->countClasses(), 2);

    PClassInfo component, controller;
    ASSERT_EQ (f->getClassInfo (0, &component), kResultOk);
    ASSERT_EQ (f->getClassInfo (1, &controller), kResultOk);
    // Compared as digits through the platform helper, because the raw bytes of a TUID differ
    // between platforms for the same ID.
    EXPECT_EQ (HostTest::Platform::classIdDigits (component.cid), expectedClassId ('T'));
    EXPECT_EQ (HostTest::Platform::classIdDigits (controller.cid), expectedClassId ('E'));

    // The same digits lie differently in memory: in their order on Linux, in
    // the COM layout (three numbers stored little-endian) on Windows.
    EXPECT_EQ (hex (component.cid), HostTest::Platform::componentIdInMemory());
}

TEST (Vst3Factory, ClassInformationInAllThreeForms)
{
    const auto f = factory();
    ASSERT_TRUE (f);
    ASSERT_EQ (f->countClasses(), 2);
    // The extended class information comes from the same factory object through its newer
    // interfaces. The ASSERTs below stop the test before a null pointer is used.
    const auto f2 = query<IPluginFactory2> (f.get(), IPluginFactory2_iid);
    const auto f3 = query<IPluginFactory3> (f.get(), IPluginFactory3_iid);
    ASSERT_TRUE (f2);
    ASSERT_TRUE (f3);

    // In the factory's index order, component first and controller second; the loop below uses the
    // position as the class index.
    const struct
    {
        const char* classId;
        const char* category;
    } classes[] {
        { "5653544C7633647175696C6C616E7468", "Audio Module Class" },
        { "5653454C7633647175696C6C616E7468", "Component Controller Class" },
    };

    for (int index = 0; index < 2; ++index)
    {
        const auto& expected = classes[index];
        SCOPED_TRACE (expected.category);

        PClassInfo info;
        poison (info);
        ASSERT_EQ (f->getClassInfo (index, &info), kResultOk);
        EXPECT_EQ (HostTest::Platform::classIdDigits (info.cid), expected.classId);
        // The SDK's kManyInstances: the host may create as many instances as it likes.
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF);
        expectField (info.category, expected.category, "category");
        expectField (info.name, "Quillanthorpe", "name");

        PClassInfo2 info2;
        poison (info2);
        ASSERT_EQ (f2->getClassInfo2 (index, &info2), kResultOk);
        EXPECT_EQ (HostTest::Platform::classIdDigits (info2.cid), expected.classId);
        EXPECT_EQ (info2.cardinality, 0x7FFFFFFF);
        expectField (info2.category, expected.category, "category 2");
        expectField (info2.name, "Quillanthorpe", "name 2");
        EXPECT_EQ (info2.classFlags, 0u);
        expectField (info2.subCategories, "Fx", "sub-categories 2");
        expectField (info2.vendor, "Orrin Tallowe", "vendor 2");
        expectField (info2.version, "1.0.0", "version 2");
        expectField (info2.sdkVersion, "VST 3.7.2", "SDK version 2");

        // In this form the name, vendor and versions are UTF-16, while category and sub-categories
        // remain 8-bit text. Hence the mixture of u"" and plain literals.
        PClassInfoW infoW;
        poison (infoW);
        ASSERT_EQ (f3->getClassInfoUnicode (index, &infoW), kResultOk);
        EXPECT_EQ (HostTest::Platform::classIdDigits (infoW.cid), expected.classId);
        EXPECT_EQ (infoW.cardinality, 0x7FFFFFFF);
        expectField (infoW.category, expected.category, "category W");
        expectField (infoW.name, u"Quillanthorpe", "name W");
        EXPECT_EQ (infoW.classFlags, 0u);
        expectField (infoW.subCategories, "Fx", "sub-categories W");
        expectField (infoW.vendor, u"Orrin Tallowe", "vendor W");
        expectField (infoW.version, u"1.0.0", "version W");
        expectField (infoW.sdkVersion, u"VST 3.7.2", "SDK version W");
    }
}

// A host creates the edit controller from the ID the component returns here, so it must be the one
// the factory lists as its second class.
TEST (Vst3Component, NamesTheSecondClassAsItsController)
{
    Instance instance;
    TUID controllerClass {};
    ASSERT_EQ (instance.component->getControllerClassId (controllerClass), kResultOk);
    EXPECT_EQ (HostTest::Platform::classIdDigits (controllerClass), "5653454C7633647175696C6C616E7468");
}

TEST (Vst3Component, OneStereoInputAndOutputAndNoEventBuses)
{
    Instance instance;
    auto& c = *instance.component;

    EXPECT_EQ (c.getBusCount (Vst::kEvent, Vst::kInput), 0);
    EXPECT_EQ (c.getBusCount (Vst::kEvent, Vst::kOutput), 0);

    const struct
    {
        Vst::BusDirection direction;
        const char16_t* name;
    } buses[] {
        { Vst::kInput, u"Input" },
        { Vst::kOutput, u"Output" },
    };

    for (const auto& bus : buses)
    {
        SCOPED_TRACE (bus.direction == Vst::kInput ? "input" : "output");
        EXPECT_EQ (c.getBusCount (Vst::kAudio, bus.direction), 1);

        Vst::BusInfo info {};
        ASSERT_EQ (c.getBusInfo (Vst::kAudio, bus.direction, 0, info), kResultTrue);
        EXPECT_EQ (info.mediaType, Vst::kAudio);
        EXPECT_EQ (info.direction, bus.direction);
        EXPECT_EQ (info.channelCount, 2);
        EXPECT_EQ (text16 (info.name, 128), bus.name);
        EXPECT_EQ (info.busType, Vst::kMain);

        // Starts as an empty arrangement, so a call that reports success without writing a value
        // fails the comparison below.
        Vst::SpeakerArrangement arrangement = 0;
        ASSERT_EQ (instance.processor->getBusArrangement (bus.direction, 0, arrangement), kResultTrue);
        EXPECT_EQ (arrangement, Vst::SpeakerArr::kStereo);
    }
}

TEST (Vst3Component, SampleSizeLatencyAndTail)
{
    Instance instance;
    auto& p = *instance.processor;

    EXPECT_EQ (p.canProcessSampleSize (Vst::kSample32), kResultTrue);
    EXPECT_EQ (p.canProcessSampleSize (Vst::kSample64), kResultFalse);

    // The refusal is tested with EXPECT_NE because the exact error code doesn't matter. The rest
    // of the setup equals the accepted one below, so the sample size is what gets it refused.
    Vst::ProcessSetup doubleSetup { Vst::kRealtime, Vst::kSample64, HostTest::maxBlockSize, HostTest::sampleRate };
    EXPECT_NE (p.setupProcessing (doubleSetup), kResultTrue);

    Vst::ProcessSetup floatSetup { Vst::kRealtime, Vst::kSample32, HostTest::maxBlockSize, HostTest::sampleRate };
    // The valid setup comes before the latency and tail queries, so both are asked of a processor
    // that has been set up.
    EXPECT_EQ (p.setupProcessing (floatSetup), kResultTrue);
    EXPECT_EQ (p.getLatencySamples(), 0u);
    EXPECT_EQ (p.getTailSamples(), Vst::kNoTail);
}

TEST (Vst3Controller, NineParametersThenHostBypassAndNothingElse)
{
    Instance instance;
    auto& c = *instance.controller;
    const auto& parameters = HostTest::pluginParameters();

    ASSERT_EQ (c.getParameterCount(), 10) << "nine parameters, the host bypass, no MIDI controllers";

    for (int i = 0; i < 9; ++i)
    {
        const auto& p = parameters[static_cast<std::size_t> (i)];
        // The IDs are char32_t text. Copying them into a std::string narrows each character, which
        // is fine for a failure label as long as the IDs are ASCII.
        SCOPED_TRACE (std::string (p.id, p.id + std::char_traits<char32_t>::length (p.id)));

        Vst::ParameterInfo info {};
        ASSERT_EQ (c.getParameterInfo (i, info), kResultTrue);
        // The ID is a hash of the parameter's text ID and not its index. Renaming a text ID
        // therefore changes the number under which hosts keep automation.
        EXPECT_EQ (info.id, HostTest::parameterIdHash (p.id));
        EXPECT_EQ (text16 (info.title, 128), p.name);
        EXPECT_EQ (text16 (info.units, 128), u"");
        EXPECT_EQ (info.defaultNormalizedValue, p.defaultNormalised);
        // One step means two states, a switch; 0 means a continuous parameter.
        EXPECT_EQ (info.stepCount, p.isBool ? 1 : 0);
        // Equality and not a bit test: an additional flag, such as one that hides the parameter or
        // makes it read-only, would fail.
        EXPECT_EQ (info.flags, Vst::ParameterInfo::kCanAutomate);
        EXPECT_EQ (c.getParamNormalized (info.id), p.defaultNormalised);
    }

    // The top bit of the hash is kept: several IDs, "gateThr" among them, hash to 2^31 or more.
    EXPECT_GE (HostTest::parameterIdHash (U"gateThr"), 0x80000000u);

    // Index 9 follows the nine plug-in parameters at 0 to 8. The plug-in has a bypass parameter of
    // its own among those; this is the separate one for the host.
    Vst::ParameterInfo bypass {};
    ASSERT_EQ (c.getParameterInfo (9, bypass), kResultTrue);
    EXPECT_EQ (bypass.id, hostBypassId);
    EXPECT_EQ (text16 (bypass.title, 128), u"Bypass");
    // A bit test here, since the bypass may carry other flags as well.
    EXPECT_NE (bypass.flags & Vst::ParameterInfo::kIsBypass, 0);
    EXPECT_EQ (bypass.defaultNormalizedValue, 0.0);

    Vst::String128 text {};
    ASSERT_EQ (c.getParamStringByValue (hostBypassId, 1.0, text), kResultTrue);
    EXPECT_EQ (text16 (text, 128), u"On");
    ASSERT_EQ (c.getParamStringByValue (hostBypassId, 0.0, text), kResultTrue);
    EXPECT_EQ (text16 (text, 128), u"Off");
}

TEST (Vst3Controller, ParameterTextTwoDecimalsOrOnOffAndTypedTextReadsBack)
{
    Instance instance;
    auto& c = *instance.controller;

    for (const auto& t : HostTest::parameterTexts())
    {
        SCOPED_TRACE (std::to_string (t.index) + " at " + std::to_string (t.normalised));
        Vst::String128 text {};
        ASSERT_EQ (c.getParamStringByValue (parameterId (t.index), t.normalised, text), kResultTrue);
        // The expected text is 8-bit and is widened character by character, which is right for
        // ASCII only.
        EXPECT_EQ (text16 (text, 128), std::u16string (t.text, t.text + std::strlen (t.text)));
    }

    for (const auto& t : HostTest::typedParameterTexts())
    {
        SCOPED_TRACE (std::to_string (t.index) + " '" + t.text + "'");
        // Zero-initialised because the copy below leaves out the terminator; the zeros after the
        // text end the string.
        Vst::String128 typed {};
        std::copy (t.text, t.text + std::strlen (t.text), typed);
        // Outside the normalised range of 0 to 1, so a call that reports success without storing a
        // value is noticed.
        Vst::ParamValue value = -1.0;
        ASSERT_EQ (c.getParamValueByString (parameterId (t.index), typed, value), kResultTrue);
        // The expected value is a float widened to double and compared exactly. The double nearest
        // 0.1, for example, differs from 0.1f widened, so the controller has to round to float
        // precision too.
        EXPECT_EQ (value, static_cast<double> (t.normalised));
    }
}

TEST (Vst3Controller, OffersNoEditorView)
{
    Instance instance;
    IPlugView* view = instance.controller->createView (Vst::ViewType::kEditor);
    EXPECT_EQ (view, nullptr);

    // A view that is returned carries a reference the caller owns, so it is released even though
    // the test has already failed.
    if (view != nullptr)
        view->release();
}

TEST (Vst3State, FramingAroundTheProcessorChunk)
{
    Instance instance;
    // Taken first because parseState needs the chunk's size to find where the trailer starts.
    const auto expectedChunk = HostTest::inProcessState();
    const auto parts = parseState (instance.getState(), expectedChunk.size());

    EXPECT_EQ (parts.headerBypass, 0u);
    EXPECT_EQ (parts.processorChunk, expectedChunk);
    ASSERT_TRUE (parts.privateData.isValid());
    EXPECT_TRUE (parts.privateData.hasType ("JUCEPrivateData"));
    EXPECT_EQ (parts.privateData.getProperty ("Bypass"), juce::var (false));
}

TEST (Vst3State, HostBypassIsStoredAndPassesTheInputThrough)
{
    Instance instance;
    const auto input = HostTest::drumSignal (4000);
    // The scenario itself has no changes; the bypass goes in as an extra parameter change. Uneven
    // blocks make sure that the pass-through doesn't depend on one block size.
    const auto output = instance.process ({ "host bypass", {} }, input, HostTest::unevenBlocks (input.size()),
                                          { { hostBypassId, 1.0 } });
    EXPECT_EQ (HostTest::firstBitDifference (input, output), "");

    const auto parts = parseState (instance.getState(), HostTest::inProcessState().size());
    // The wrapper keeps the bypass twice, in the header and in the private data, and both copies
    // must follow the change.
    EXPECT_EQ (parts.headerBypass, 1u);
    EXPECT_EQ (parts.privateData.getProperty ("Bypass"), juce::var (true));
    EXPECT_EQ (parts.processorChunk, HostTest::inProcessState()) << "the plug-in's own parameters are untouched";
}

TEST (Vst3State, SetStateRestoresTheParameters)
{
    // Pairs of a parameter index and its normalised value. The other parameters keep the values
    // that inProcessState gives them, and the comparison of whole chunks covers those as well.
    const std::vector<std::pair<int, float>> values { { 1, 0.0f }, { 3, 0.125f }, { 6, 0.4f }, { 7, 0.75f } };
    const auto chunk = HostTest::inProcessState (values);

    const struct
    {
        const char* what;
        std::vector<std::uint8_t> stream;
    } streams[] {
        { "with the private-data trailer", withTrailer (chunk) },
        { "without the private-data trailer", vstwState (chunk) },
    };

    for (const auto& s : streams)
    {
        SCOPED_TRACE (s.what);
        // A new instance for each stream, so that the second can't pass on values the first one
        // restored.
        Instance instance;
        EXPECT_EQ (instance.setState (s.stream), kResultTrue);
        // parseState expects a trailer in the saved state also after a load from a stream without
        // one: the module writes its own when it saves.
        EXPECT_EQ (parseState (instance.getState(), chunk.size()).processorChunk, chunk);

        for (const auto& [index, value] : values)
            EXPECT_EQ (instance.controllerValue (parameterId (index)), static_cast<double> (value))
                << "parameter " << index;
    }
}

TEST (Vst3State, NumbersInAChunkReadTheSameOnEveryPlatform)
{
    Instance instance;
    EXPECT_EQ (instance.setState (vstwState (HostTest::foreignNumbersChunk())), kResultTrue);

    for (const auto& n : HostTest::foreignNumbers())
        EXPECT_EQ (instance.controllerValue (parameterId (n.index)), static_cast<double> (n.value))
            << n.id << "=\"" << n.text << '"';
}

TEST (Vst3State, StreamInNeitherFramingIsRefused)
{
    const std::string text = "not a plug-in state, just some text";
    const struct
    {
        const char* what;
        std::vector<std::uint8_t> stream;
    } streams[] {
        { "text", { text.begin(), text.end() } },
        { "bare processor chunk", HostTest::inProcessState ({ { 3, 0.125f }, { 8, 0.0f } }) },
    };

    for (const auto& s : streams)
    {
        SCOPED_TRACE (s.what);
        Instance instance;
        const auto before = instance.getState();
        EXPECT_NE (instance.setState (s.stream), kResultTrue) << "a stream in neither framing is not refused";
        // Compares complete streams, so a change to the host bypass would show as well as one to
        // the parameters.
        EXPECT_EQ (instance.getState(), before) << "a stream in neither framing changed the state";
    }
}

TEST (Vst3State, SetStateAcceptsAPresetFile)
{
    const std::vector<std::pair<int, float>> values { { 0, 0.0f }, { 4, 0.3f }, { 5, 0.6f } };
    const auto chunk = HostTest::inProcessState (values);

    Instance instance;
    // Three layers around the chunk: 48 bytes of preset header, 16 of VstW header and 160 of bank
    // header, so the processor's bytes start at offset 224 of the file.
    EXPECT_EQ (instance.setState (presetFile (vstwState (chunk))), kResultTrue);
    EXPECT_EQ (parseState (instance.getState(), chunk.size()).processorChunk, chunk);
}

TEST (Vst3State, PlainPrivateDataIsAccepted)
{
    const auto chunk = HostTest::inProcessState ({ { 3, 0.125f } });
    std::vector<std::uint8_t> stream = chunk;
    // Written out by hand so that the test doesn't depend on what the module or juce::ValueTree
    // would write. Its 29 bytes are counted in the length appended after it.
    const std::vector<std::uint8_t> tree { 'J', 'U', 'C', 'E', 'P', 'r',  'i',  'v',  'a', 't',
                                           'e', 'D', 'a', 't', 'a', 0,    0x01, 0x01, 'B', 'y',
                                           'p', 'a', 's', 's', 0,   0x01, 0x01, 0x02, 0x00 };
    stream.insert (stream.end(), 8, 0);
    stream.insert (stream.end(), tree.begin(), tree.end());
    appendLittleEndian (stream, tree.size(), 8);
    stream.insert (stream.end(), trailerId.begin(), trailerId.end());

    Instance instance;
    EXPECT_EQ (instance.setState (vstwState (stream)), kResultTrue);
    const auto parts = parseState (instance.getState(), chunk.size());
    EXPECT_EQ (parts.processorChunk, chunk);
    // vstwState writes 0 in the header's bypass word, so a true value here can only have come from
    // the private data.
    EXPECT_EQ (parts.privateData.getProperty ("Bypass"), juce::var (true)) << "the host bypass was restored";
}

TEST (Vst3State, DamagedFramingIsRefusedWithoutReadingPastTheStream)
{
    const auto chunk = HostTest::inProcessState ({ { 3, 0.125f } });
    const auto good = vstwState (chunk);

    // A stream in good order from which the first variants are made, each with one thing wrong, so
    // that a failure points at a single check.
    auto truncatedBank = good;
    // Leaves 116 bytes. The bank header's chunk size would be at 172, so a reader has to check the
    // length before it fetches that field.
    truncatedBank.resize (vstwHeaderSize + 100);

    auto headerPastTheEnd = good;
    // Replaces the header length, normally 8. The value is positive even as a signed number, so
    // testing for a negative length alone would not catch it.
    overwrite (headerPastTheEnd, 4, { 0x7f, 0xff, 0xff, 0xf0 });

    auto noBank = good;
    overwrite (noBank, vstwHeaderSize, { 'X', 'c', 'n', 'K' });

    auto listPastTheEnd = presetFile (good);
    // Overwrites the low four bytes of the eight-byte list offset and leaves the upper ones zero,
    // which gives 2147483647.
    overwrite (listPastTheEnd, 40, { 0xff, 0xff, 0xff, 0x7f });

    auto entryPastTheEnd = presetFile (good);
    // The same value in the last field of the file, the entry's size; the entry still begins at a
    // valid offset, so the sum of the two has to be checked.
    overwrite (entryPastTheEnd, entryPastTheEnd.size() - 8, { 0xff, 0xff, 0xff, 0x7f });

    auto negativeChunkSize = good;
    // Offset 172, the bank's chunk size. Read as a signed 32-bit number it is -1, which passes a
    // check that looks only for sizes that are too large.
    overwrite (negativeChunkSize, vstwHeaderSize + 156, { 0xff, 0xff, 0xff, 0xff });

    // The private-data trailer: a ValueTree ("JUCEPrivateData", properties,
    // children) between eight zero bytes and its length, then the tag.
    const auto withTree = [&chunk] (std::vector<std::uint8_t> tree, std::uint64_t declaredSize)
    {
        // The declared size is separate from the tree's real one, so that the length field can be
        // made wrong without touching the tree.
        auto c = chunk;
        c.insert (c.end(), 8, 0);
        c.insert (c.end(), tree.begin(), tree.end());
        appendLittleEndian (c, declaredSize, 8);
        c.insert (c.end(), trailerId.begin(), trailerId.end());
        return vstwState (c);
    };
    const auto tree = [] (std::vector<std::uint8_t> afterType)
    {
        // Puts the type name and its terminating zero in front, so the callers spell out only what
        // follows them.
        std::vector<std::uint8_t> t (trailerId.begin(), trailerId.end());
        t.push_back (0);
        t.insert (t.end(), afterType.begin(), afterType.end());
        return t;
    };
    const auto bypassProperty = [] (std::vector<std::uint8_t> value)
    {
        const std::uint8_t name[] { 0x01, 0x01, 'B', 'y', 'p', 'a', 's', 's', 0 };
        std::vector<std::uint8_t> p (std::begin (name), std::end (name));
        p.reserve (p.size() + value.size() + 1);
        std::copy (value.begin(), value.end(), std::back_inserter (p));
        p.push_back (0); // no children
        return p;
    };

    // The table gives the four huge trees their true length. Their framing is therefore
    // consistent, and a reader must notice from the counts inside that the data can't be there,
    // before it reserves memory for them.
    const auto arrayOfTwoBillion = tree (bypassProperty ({ 0x01, 0x06, 0x07, 0x04, 0xff, 0xff, 0xff, 0x7f }));
    const auto twoGigabyteBinary = tree (bypassProperty ({ 0x04, 0xff, 0xff, 0xff, 0x7f, 0x08 }));
    const auto twoBillionChildren = tree ({ 0x00, 0x04, 0xff, 0xff, 0xff, 0x7f });
    const auto twoBillionProperties = tree ({ 0x04, 0xff, 0xff, 0xff, 0x7f });
    // The same bytes as the tree that PlainPrivateDataIsAccepted loads. In the table it gets a
    // wrong length, so the length alone is the reason to refuse it.
    const auto plainTree = tree (bypassProperty ({ 0x01, 0x01, 0x02 }));

    auto endsInsideACharacter = chunk;
    // 0xe2 opens a three-byte UTF-8 sequence whose other two bytes are absent. No trailer follows,
    // so a decoder that trusts the lead byte would run past the end of the stream.
    endsInsideACharacter.insert (endsInsideACharacter.end(), { 'a', 'b', 0xe2 });

    // In the case just past the chunk, the bytes before the length field number chunk.size() + 8 +
    // plainTree.size(). The declared size is one more than that, the smallest excess a reader has
    // to catch.
    const struct
    {
        const char* what;
        std::vector<std::uint8_t> stream;
    } streams[] {
        { "bank chunk size negative", negativeChunkSize },
        { "private data longer than the chunk", withTree (plainTree, 0x7fffffff) },
        { "private data length just past the chunk", withTree (plainTree, chunk.size() + plainTree.size() + 9) },
        { "private data: an array of two billion values", withTree (arrayOfTwoBillion, arrayOfTwoBillion.size()) },
        { "private data: a two-gigabyte binary value", withTree (twoGigabyteBinary, twoGigabyteBinary.size()) },
        { "private data: two billion children", withTree (twoBillionChildren, twoBillionChildren.size()) },
        { "private data: two billion properties", withTree (twoBillionProperties, twoBillionProperties.size()) },
        { "chunk ends inside a UTF-8 character", vstwState (endsInsideACharacter) },
        { "VstW stream cut inside the bank header", truncatedBank },
        { "VstW header length past the end", headerPastTheEnd },
        { "VstW stream without a bank", noBank },
        { "preset whose chunk list lies past the end", listPastTheEnd },
        { "preset whose entry runs past the end", entryPastTheEnd },
        { "preset whose entry is not a VstW block", presetFile (chunk) },
        { "empty stream", {} },
    };

    for (const auto& s : streams)
    {
        SCOPED_TRACE (s.what);
        Instance instance;
        const auto before = instance.getState();
        EXPECT_NE (instance.setState (s.stream), kResultTrue);
        // A refusal must also leave nothing half applied, so the complete state is compared and
        // not just the result code.
        EXPECT_EQ (instance.getState(), before);
    }
}

// A well-framed stream around a damaged processor chunk: the component takes
// the stream, the processor ignores the chunk.
TEST (Vst3State, DamagedProcessorChunksAreIgnored)
{
    for (const auto& damaged : HostTest::damagedChunks())
    {
        SCOPED_TRACE (damaged.label);
        Instance instance;
        const auto before = instance.getState();
        // The result isn't looked at: the framing is in order, and what counts is that the saved
        // state stays the same.
        instance.setState (vstwState (damaged.bytes));
        EXPECT_EQ (instance.getState(), before);
    }
}

namespace
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/** The host's component handler: counts the restartComponent calls the
    controller makes while the host is inside setComponentState, and after. */
class CountingHandler final : public Vst::IComponentHandler
{
public:
    // Hands out this object for the two interfaces it implements and clears the pointer for
    // others, so that a caller doesn't use a stale one. No reference is added, since counts are
    // not kept.
    tresult PLUGIN_API queryInterface (const TUID interfaceId, void** object) override
    {
        if (FUnknownPrivate::iidEqual (interfaceId, FUnknown_iid)
            || FUnknownPrivate::iidEqual (interfaceId, Vst::IComponentHandler_iid))
        {
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    // The handler lives on the test's stack, so releasing it must not delete it. The constant
    // count also means that a reference held by the controller doesn't keep it alive.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }

    // Sorts the calls by the flag the test sets and reports success in either case, so the
    // controller carries on as with a host that accepts the restart.
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        (insideSetComponentState ? restartsInside : restartsOutside).push_back (flags);
        return kResultOk;
    }

    // Set by the test just before setComponentState and cleared right after it, so that restarts
    // caused by other calls are kept apart.
    bool insideSetComponentState = false;
    std::vector<int32> restartsInside, restartsOutside;
};
#pragma GCC diagnostic pop
} // namespace

// Ardour 7.3 loads a preset holding a lock that its restartComponent waits
// for, and reads the values back only from a controller that says it took
// the state: the controller takes it, says so, and calls nothing back.
TEST (Vst3Controller, TakesAComponentStateWithoutCallingBackIntoTheHost)
{
    const std::vector<std::pair<int, float>> values { { 3, 0.125f }, { 6, 0.4f } };
    Instance instance;
    CountingHandler handler;
    // Installed before the state is loaded, so that a callback made during the load reaches the
    // counter.
    ASSERT_EQ (instance.controller->setComponentHandler (&handler), kResultTrue);

    MemoryStream stream (withTrailer (HostTest::inProcessState (values)));
    ASSERT_EQ (instance.component->setState (&stream), kResultTrue);
    // The component has read the stream, which moves its position. Without the rewind the
    // controller would start where the component stopped and not at the header.
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    handler.insideSetComponentState = true;
    EXPECT_EQ (instance.controller->setComponentState (&stream), kResultOk);
    handler.insideSetComponentState = false;

    // front() on an empty vector would be undefined, but GoogleTest evaluates the streamed message
    // only when the check fails, and then there is at least one entry.
    EXPECT_TRUE (handler.restartsInside.empty())
        << "restartComponent (" << handler.restartsInside.front() << ") inside setComponentState";

    for (const auto& [index, value] : values)
        EXPECT_EQ (instance.controllerValue (parameterId (index)), static_cast<double> (value))
            << "parameter " << index;

    // The handler is declared after the instance and so is destroyed before it. Clearing the
    // pointer keeps the controller from holding the address of a dead object while it shuts down.
    instance.controller->setComponentHandler (nullptr);
}

#ifdef QUILLANTHORPE_FACTORY_PRESETS
// The factory presets' VST 3 files: each one is what a host saves with the
// module's own state after loading it (Steinberg's PresetFile layout around
// the component's getState), and gives the values the preset names.
TEST (Vst3State, FactoryPresetFilesAreWhatTheModuleSaves)
{
    // Counts the presets compared, since an empty list would let the loop pass without checking
    // anything.
    int checked = 0;

    for (const auto& preset : FactoryPresets::all())
    {
        SCOPED_TRACE (preset.name);
        juce::MemoryBlock bytes;
        const auto file =
            juce::File (QUILLANTHORPE_FACTORY_PRESETS).getChildFile (juce::String (preset.name) + ".vstpreset");
        // An ASSERT, because a file that can't be read would leave no bytes to compare. It ends
        // the whole test, not just this preset.
        ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        const std::vector<std::uint8_t> content (static_cast<const std::uint8_t*> (bytes.getData()),
                                                 static_cast<const std::uint8_t*> (bytes.getData()) + bytes.getSize());

        Instance instance;
        ASSERT_EQ (instance.setState (content), kResultTrue);
        // Compares the complete file, so the class ID, the host bypass and the private-data
        // trailer must match along with the parameters.
        EXPECT_EQ (presetFile (instance.getState()), content);

        std::vector<std::pair<int, float>> values;

        // preset.values follows the order of Parameters::all, so one index serves for the
        // parameter, its value and the number inProcessState expects. The values are converted to
        // normalised form first.
        for (size_t i = 0; i < Parameters::all.size(); ++i)
            values.emplace_back ((int) i, Parameters::toNormalised (Parameters::all[i], preset.values[i]));

        const auto expected = HostTest::inProcessState (values);
        // The comparison with the file shows that loading and saving agree, which a file with the
        // wrong settings would pass too. This one ties the content to the values in the preset
        // table.
        EXPECT_EQ (parseState (instance.getState(), expected.size()).processorChunk, expected);
        ++checked;
    }

    EXPECT_GE (checked, 5);
}
#endif
