// The VST 2 module as a VST 2.4 host sees it: entry points, effect record,
// dispatcher answers, chunks and the host's time info.

#include "Platform.h"
#include "Vst2Host.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <new>
#include <set>
#include <utility>

using namespace Vst2;

namespace
{
// Gives 0 even for audioMasterVersion, which hostCallback would answer with 2400.
std::intptr_t hostWithoutVersion (AEffect*, std::int32_t, std::int32_t, std::intptr_t, void*, float) { return 0; }

// What hostWithTime answers audioMasterGetTime with, and what it was asked.
struct TimeHost
{
    // Not owned: it must stay valid while an effect uses hostWithTime.
    const TimeInfo* time = nullptr;
    int requests = 0;
    std::intptr_t requestedFlags = 0;
};

// A global, because the host callback is a plain function pointer and gets no context of the
// test's own.
TimeHost timeHost;

// Answers the time query with the address in timeHost and leaves the rest to hostCallback, so the
// version query still gets 2400 and an effect is made.
std::intptr_t hostWithTime (AEffect* effect, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                            float opt)
{
    if (opcode != audioMasterGetTime)
        return hostCallback (effect, opcode, index, value, ptr, opt);

    ++timeHost.requests;
    timeHost.requestedFlags |= value;
    return reinterpret_cast<std::intptr_t> (timeHost.time);
}

std::string utf8 (const char16_t* text)
{
    std::string result;

    for (; *text != 0; ++text)
        result += static_cast<char> (*text); // the names are plain ASCII

    return result;
}
} // namespace

TEST (Vst2Module, ExportsItsTwoEntryPointsAndNothingElse)
{
    EXPECT_EQ (HostTest::exportedSymbols (module().getPath()), (std::set<std::string> { "VSTPluginMain", "main" }));

    for (const auto* name : { "VSTPluginMain", "main" })
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (module().contains (module().symbol (name)));
    }
}

// Calls the entry points directly, since Effect uses VSTPluginMain only.
TEST (Vst2Module, BothEntryPointsMakeAnEffectForAVst24Host)
{
    for (const auto* name : { "VSTPluginMain", "main" })
    {
        SCOPED_TRACE (name);
        auto entry = reinterpret_cast<EntryPoint> (module().symbol (name));
        ASSERT_NE (entry, nullptr);

        AEffect* effect = entry (hostCallback);
        ASSERT_NE (effect, nullptr);
        // fourCharCode puts the first character in the highest byte: V, s, t, P give 0x56737450.
        EXPECT_EQ (effect->magic, fourCharCode ("VstP"));
        EXPECT_EQ (effect->uniqueID, fourCharCode ("Lv3d"));
        // No effOpen came before: an effect must also be closable straight after it is made.
        effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
    }
}

TEST (Vst2Module, HostAnsweringNoVersionGetsNoEffect)
{
    for (const auto* name : { "VSTPluginMain", "main" })
    {
        SCOPED_TRACE (name);
        auto entry = reinterpret_cast<EntryPoint> (module().symbol (name));
        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry (hostWithoutVersion), nullptr);
    }
}

TEST (Vst2Effect, RecordBeforeAndAfterOpen)
{
    // Not opened yet, so the checks up to effOpen see the record as the entry point returned it.
    Effect effect (false);

    EXPECT_EQ (effect->magic, fourCharCode ("VstP"));
    EXPECT_EQ (effect->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks); // 0x31

    // Opening takes the editor flag away: 0x31 without bit 0 is 0x30.
    effect.dispatch (effOpen);

    EXPECT_EQ (effect->flags, 0x30) << "can replace and program chunks only: no editor, no double precision, "
                                       "no synth, no 'no sound in stop'";
    EXPECT_EQ (effect->numPrograms, 1);
    EXPECT_EQ (effect->numParams, 9);
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
    EXPECT_EQ (effect->initialDelay, 0);
    // The same ID in both spellings: L, v, 3, d are 4C, 76, 33, 64.
    EXPECT_EQ (effect->uniqueID, 0x4C763364);
    EXPECT_EQ (effect->uniqueID, fourCharCode ("Lv3d"));
    EXPECT_EQ (effect->version, 100);
    EXPECT_EQ (effect->process, nullptr) << "no accumulating process callback";
    EXPECT_TRUE (module().contains (reinterpret_cast<const void*> (effect->processReplacing)));
    EXPECT_TRUE (module().contains (reinterpret_cast<const void*> (effect->processDoubleReplacing)));
    EXPECT_TRUE (module().contains (reinterpret_cast<const void*> (effect->setParameter)));
    EXPECT_TRUE (module().contains (reinterpret_cast<const void*> (effect->getParameter)));
    EXPECT_TRUE (module().contains (reinterpret_cast<const void*> (effect->dispatcher)));
}

TEST (Vst2Effect, IdentityAnswers)
{
    Effect effect;

    // These opcodes answer in the buffer that text() passes; the numeric ones below answer in
    // dispatch()'s return value.
    const struct
    {
        Opcode opcode;
        const char* text;
    } texts[] {
        { effGetEffectName, "Quillanthorpe" },
        { effGetProductString, "Quillanthorpe" },
        { effGetVendorString, "Orrin Tallowe" },
        { effGetProgramName, "Quillanthorpe Init" },
    };

    for (const auto& t : texts)
        EXPECT_EQ (effect.text (t.opcode), t.text) << "opcode " << t.opcode;

    const struct
    {
        Opcode opcode;
        std::intptr_t answer;
    } numbers[] {
        { effGetVendorVersion, 100 }, { effGetPlugCategory, 1 }, // effect
        { effGetTailSize, 0 },        { effGetProgram, 0 },      { effGetVstVersion, 2400 },
    };

    for (const auto& n : numbers)
        EXPECT_EQ (effect.dispatch (n.opcode), n.answer) << "opcode " << n.opcode;
}

TEST (Vst2Effect, ParametersNamesLabelsAndDefaults)
{
    Effect effect;
    const auto& parameters = HostTest::pluginParameters();

    for (int i = 0; i < 9; ++i)
    {
        const auto& p = parameters[static_cast<std::size_t> (i)];
        SCOPED_TRACE (utf8 (p.name));
        EXPECT_EQ (effect.text (effGetParamName, i), utf8 (p.name));
        EXPECT_EQ (effect.text (effGetParamLabel, i), "");
        // `&*effect` goes through Effect's operator* to the AEffect pointer the callbacks take.
        // The comparison is exact, so the default is first narrowed to float, the type
        // getParameter returns.
        EXPECT_EQ (effect->getParameter (&*effect, i), static_cast<float> (p.defaultNormalised));
    }
}

TEST (Vst2Effect, ParameterDisplayShowsTwoDecimalsOrOnOff)
{
    Effect effect;

    for (const auto& t : HostTest::parameterTexts())
    {
        SCOPED_TRACE (std::to_string (t.index) + " at " + std::to_string (t.normalised));
        effect->setParameter (&*effect, t.index, t.normalised);
        EXPECT_EQ (effect.text (effGetParamDisplay, t.index), t.text);
        EXPECT_EQ (effect.text (effGetParamLabel, t.index), "");
    }
}

TEST (Vst2Effect, CanDoTable)
{
    Effect effect;

    // In VST 2, 1 means yes, -1 means no and 0 means the effect does not know the ability.
    const struct
    {
        const char* text;
        std::intptr_t answer;
    } cases[] {
        { "receiveVstEvents", -1 },
        { "receiveVstMidiEvent", -1 },
        { "receiveVstMidiEvents", -1 },
        { "sendVstEvents", -1 },
        { "sendVstMidiEvent", -1 },
        { "sendVstMidiEvents", -1 },
        { "receiveVstTimeInfo", 1 },
        { "conformsToWindowRules", 1 },
        { "bypass", 1 },
        { "openCloseAnyThread", -1 },
        { "MPE", 0 },
        { "supportsViewDpiScaling", 0 },
        { "hasCockosExtensions", 0 },
        { "noSuchAbility", 0 },
        { "", 0 },
    };

    for (const auto& c : cases)
    {
        // dispatch() takes a writable pointer, so the name is copied; the zeroed buffer and the
        // limit of 63 characters keep a terminator.
        char text[64] {};
        std::strncpy (text, c.text, sizeof (text) - 1);
        EXPECT_EQ (effect.dispatch (effCanDo, 0, 0, text), c.answer) << '"' << c.text << '"';
    }
}

TEST (Vst2Effect, VendorSpecificAnswersOnlyTheVst3ClassIdQuery)
{
    Effect effect;

    const auto factory = Vst3::factory();
    ASSERT_TRUE (factory);
    Steinberg::PClassInfo firstClass;
    ASSERT_EQ (factory->getClassInfo (0, &firstClass), Steinberg::kResultOk);

    // The two index codes differ in the case of the last letter, and both must be answered.
    for (const auto index : { fourCharCode ("stCA"), fourCharCode ("stCa") })
    {
        SCOPED_TRACE (index);
        std::array<char, 16> id;
        // A fill pattern first, so that returning 1 without writing the 16 bytes fails the
        // comparison.
        id.fill ('\x5a');
        EXPECT_EQ (effect.dispatch (effVendorSpecific, index, fourCharCode ("FUID"), id.data()), 1);
        EXPECT_EQ (std::memcmp (id.data(), firstClass.cid, 16), 0)
            << Vst3::hex (id.data()) << " vs " << Vst3::hex (firstClass.cid);
    }

    // The first five rows each depart from an accepted query in one part; FUId, for instance,
    // differs from FUID only in the last letter's case.
    const struct
    {
        const char* what;
        std::int32_t index;
        std::intptr_t value;
        bool nullPointer;
    } refused[] {
        { "stCA without FUID", fourCharCode ("stCA"), fourCharCode ("FUId"), false },
        { "stCa with value 0", fourCharCode ("stCa"), 0, false },
        { "other index", fourCharCode ("stCB"), fourCharCode ("FUID"), false },
        { "null pointer", fourCharCode ("stCA"), fourCharCode ("FUID"), true },
        { "null pointer stCa", fourCharCode ("stCa"), fourCharCode ("FUID"), true },
        { "param display", effGetParamDisplay, 0, false },
        { "content scale", fourCharCode ("PreS"), fourCharCode ("AeCs"), false },
    };

    for (const auto& r : refused)
    {
        SCOPED_TRACE (r.what);
        std::array<char, 256> buffer;
        buffer.fill ('\x5a');
        // A refused query must also leave all 256 bytes alone. The null rows never pass the
        // buffer; they show that a null pointer is answered with 0.
        const auto untouched = buffer;
        EXPECT_EQ (effect.dispatch (effVendorSpecific, r.index, r.value, r.nullPointer ? nullptr : buffer.data(), 1.5f),
                   0);
        EXPECT_EQ (buffer, untouched);
    }
}

TEST (Vst2Effect, HostBypassPassesTheInputThrough)
{
    Effect effect;
    // Set before process() resumes the effect, so the bypass must survive the sample rate, block
    // size and resume calls.
    EXPECT_EQ (effect.dispatch (effSetBypass, 0, 1), 1);

    const auto input = HostTest::drumSignal (6000);
    const auto blocks = HostTest::unevenBlocks (input.size());
    EXPECT_EQ (HostTest::firstBitDifference (input, effect.process ({ "host bypass", {} }, input, blocks)), "");

    // Bypass off again: the effect processes (the test signal does not pass
    // the chain unchanged).
    EXPECT_EQ (effect.dispatch (effSetBypass, 0, 0), 1);
    EXPECT_NE (HostTest::firstBitDifference (input, effect.process ({ "processing", {} }, input, blocks)), "");
}

TEST (Vst2Effect, ChunksAreTheProcessorState)
{
    Effect effect;
    // Both kinds of chunk must hold the same state; the effect has a single program.
    EXPECT_EQ (effect.chunk (false), HostTest::inProcessState()) << "bank chunk, defaults";
    EXPECT_EQ (effect.chunk (true), HostTest::inProcessState()) << "program chunk, defaults";

    const std::vector<std::pair<int, float>> values { { 1, 0.0f }, { 3, 0.25f }, { 4, 0.7f }, { 7, 0.123456789f } };

    for (const auto& [index, value] : values)
        effect->setParameter (&*effect, index, value);

    EXPECT_EQ (effect.chunk (false), HostTest::inProcessState (values)) << "bank chunk, changed";
    EXPECT_EQ (effect.chunk (true), HostTest::inProcessState (values)) << "program chunk, changed";
}

TEST (Vst2Effect, SetChunkRestoresTheParameters)
{
    const std::vector<std::pair<int, float>> values { { 0, 1.0f }, { 2, 0.875f }, { 5, 0.3f }, { 8, 0.0f } };

    for (const bool program : { false, true })
    {
        SCOPED_TRACE (program ? "program chunk" : "bank chunk");
        Effect effect;
        // Made by the in-process reference instead of the module, so a mistake shared by the
        // module's saving and loading cannot cancel itself out.
        auto chunk = HostTest::inProcessState (values);

        effect.dispatch (effSetChunk, program ? 1 : 0, static_cast<std::intptr_t> (chunk.size()), chunk.data());

        for (int i = 0; i < 9; ++i)
        {
            auto expected =
                static_cast<float> (HostTest::pluginParameters()[static_cast<std::size_t> (i)].defaultNormalised);

            // Parameter 2 is expected at 0.875, while parameter 1, absent from the list, is
            // expected at its default.
            for (const auto& [index, value] : values)
                if (index == i)
                    expected = value;

            EXPECT_EQ (effect->getParameter (&*effect, i), expected) << "parameter " << i;
        }

        // Saving again must give back the very bytes that were loaded.
        EXPECT_EQ (effect.chunk (program), chunk);
    }
}

TEST (Vst2Effect, NumbersInAChunkReadTheSameOnEveryPlatform)
{
    Effect effect;
    auto chunk = HostTest::foreignNumbersChunk();
    effect.dispatch (effSetChunk, 0, static_cast<std::intptr_t> (chunk.size()), chunk.data());

    for (const auto& n : HostTest::foreignNumbers())
        EXPECT_EQ (effect->getParameter (&*effect, n.index), n.value) << n.id << "=\"" << n.text << '"';
}

TEST (Vst2Effect, DamagedChunksAreIgnored)
{
    for (const auto& damaged : HostTest::damagedChunks())
    {
        for (const bool program : { false, true })
        {
            SCOPED_TRACE (std::string (damaged.label) + (program ? ", program chunk" : ", bank chunk"));
            // A new effect for each case starts from the defaults, so a parameter changed by part
            // of a damaged chunk shows up as a difference from inProcessState().
            Effect effect;
            auto bytes = damaged.bytes;

            effect.dispatch (effSetChunk, program ? 1 : 0, static_cast<std::intptr_t> (bytes.size()), bytes.data());
            EXPECT_EQ (effect.chunk (program), HostTest::inProcessState());
        }
    }
}

TEST (Vst2Effect, EditorRectangle)
{
    Effect effect;
    // The plug-in answers by pointing rect at its own rectangle, so the address of the pointer is
    // passed.
    ERect* rect = nullptr;
    const auto result = effect.dispatch (effEditGetRect, 0, 0, &rect);

    // Answered although opening has cleared the editor flag.
    ASSERT_NE (result, 0);
    ASSERT_NE (rect, nullptr);
    EXPECT_EQ (rect->top, 0);
    EXPECT_EQ (rect->left, 0);
    EXPECT_EQ (rect->right - rect->left, 400);
    EXPECT_EQ (rect->bottom - rect->top, 300);
    // Sent without an effEditOpen, which the effect must tolerate.
    effect.dispatch (effEditClose);
}

TEST (Vst2Effect, ReadsTheHostsTimeInfoWithinItsBytes)
{
    // The host's 88-byte time info ends where its memory ends, every field
    // valid (SMPTE included): a read or write a byte past it crashes.
    constexpr std::int32_t everyField = kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstBarsValid
        | kVstCyclePosValid | kVstTimeSigValid | kVstSmpteValid | kVstClockValid;
    // The validity bits make 0xFF00 and these transport bits 0x0F. The transport bits describe
    // state, so the check of requestedFlags below leaves them out.
    constexpr std::int32_t transport =
        kVstTransportChanged | kVstTransportPlaying | kVstTransportCycleActive | kVstTransportRecording;
    // 88 is a multiple of 8, so the start of the bytes is aligned for doubles although their end
    // is fixed by the page.
    HostTest::Platform::BytesBeforeNoAccessPage memory (sizeof (TimeInfo));
    // The assignment also sets requests and requestedFlags back to zero. The host side does not
    // advance samplePos, so each block is offered the same time.
    timeHost = { new (memory.data()) TimeInfo { 96000.0, HostTest::sampleRate, 2.5e9, 4.25, 120.0, 4.0, 0.0, 16.0, 4, 4,
                                                3200, kVstSmpte25fps, 512, everyField | transport } };

    const auto input = HostTest::drumSignal (12000);
    const auto blocks = HostTest::unevenBlocks (input.size());
    // Parameter 3 changes to 0.75 before block 3, so blocks 0 to 2 run with its default.
    const HostTest::Scenario scenario { "host time info with every field valid",
                                        { { 3, 3, 0.75f } } }; // gate threshold
    const auto expected = HostTest::processInProcess (scenario, input, blocks);
    // If the reference equalled the input, a module that only passes audio through would also pass
    // the last check.
    ASSERT_NE (HostTest::firstBitDifference (input, expected), "") << "the scenario must change the signal";

    HostTest::StereoSignal output;
    {
        // The effect ends inside this scope, while memory and timeHost.time are still valid, since
        // the destructor's opcodes may bring another time request.
        Effect effect (module(), true, hostWithTime);
        output = effect.process (scenario, input, blocks);
    }
    // Takes the counts and clears the pointer before memory goes away at the end of the test.
    const auto asked = std::exchange (timeHost, {});

    EXPECT_GE (asked.requests, static_cast<int> (blocks.size())) << "the plug-in asks for the time every block";
    // The flags are gathered over all requests, so no single request has to name every field.
    EXPECT_EQ (asked.requestedFlags & everyField, everyField) << "and for every field";
    EXPECT_EQ (HostTest::firstBitDifference (expected, output), "");
}
