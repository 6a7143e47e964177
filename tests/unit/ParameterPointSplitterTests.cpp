// The VST 3 block cutting on its own: the parts it hands to the per-block
// process (their samples, channel pointers, parameter values, output changes,
// events and process context) for the points a host sends. The host tests
// check the built module's audio; these check what the audio cannot show.

#include <vst3/ParameterPointSplitter.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace Vst = Steinberg::Vst;
using Steinberg::int32;
using Steinberg::tresult;

// COM-style interfaces without virtual destructors; the objects below live
// on the stack and are never released.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class Queue final : public Vst::IParamValueQueue
{
public:
    // Points keep the order given and are not sorted, which lets a case send offset 30 before
    // offset 20.
    Queue (Vst::ParamID paramId, std::vector<std::pair<int32, double>> p) : id (paramId), points (std::move (p)) {}

    tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // Fixed counts: lifetime belongs to the scope that made the object, so release destroys
    // nothing.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32> (points.size()); }

    // A bad index fails and leaves offset and value untouched, so a caller must look at the result
    // before using them.
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return Steinberg::kResultFalse;

        std::tie (offset, value) = points[static_cast<std::size_t> (index)];
        return Steinberg::kResultTrue;
    }

    // Refuses new points; the list is fixed at construction.
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return Steinberg::kResultFalse; }

private:
    Vst::ParamID id;
    std::vector<std::pair<int32, double>> points;
};

// Hands out pointers into its own vector, so the queues must stay unchanged while a splitter is
// reading them. Host also uses one as its output changes, where the tests compare only its
// address.
class Changes final : public Vst::IParameterChanges
{
public:
    tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32> (queues.size()); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[static_cast<std::size_t> (index)] : nullptr;
    }

    // Accepts no new queues, so writing output values through this object is not possible.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    std::vector<Queue> queues;
};

#pragma GCC diagnostic pop

// Parameters the "plug-in" knows; anything else is unknown.
constexpr Vst::ParamID a = 10, b = 20, unknown = 99;
constexpr int32 blockLength = 64;

/** What one call of the per-block process got. */
struct Part
{
    // For a flush, which has no channels to measure from, this is blockLength.
    int32 start; // where its channels start in the host's buffers
    int32 length;
    // Only the values sent with this part, not those still holding from earlier parts.
    std::map<Vst::ParamID, double> values;
    // True if the part carried the host's own output changes; otherwise it carried null.
    bool outputChanges;

    bool operator== (const Part& o) const
    {
        return start == o.start && length == o.length && values == o.values && outputChanges == o.outputChanges;
    }
};

// Turns parts into text so that a failed comparison can be read. One point of 0.5 at offset 17
// gives "[0 +17][17 +47 10=0.500000 out]". The map sorts by parameter id, so queue order does not
// matter, and to_string keeps six decimals, so smaller differences vanish.
std::string describe (const std::vector<Part>& parts)
{
    std::string text;

    for (const auto& p : parts)
    {
        text += "[" + std::to_string (p.start) + " +" + std::to_string (p.length);

        for (const auto& [id, value] : p.values)
            text += " " + std::to_string (id) + "=" + std::to_string (value);

        text += p.outputChanges ? " out]" : "]";
    }

    return text;
}

// A stereo block as a host would send it. Its pointers lead into its own members, so a copied or
// moved Host would still point at the old one; tests build it in place and pass it by reference.
struct Host
{
    std::vector<float> in0 = std::vector<float> (blockLength), in1 = std::vector<float> (blockLength);
    std::vector<float> out0 = std::vector<float> (blockLength), out1 = std::vector<float> (blockLength);
    // Takes addresses from the vectors above, so those must be declared, and thus built, first.
    float* inputs[2] { in0.data(), in1.data() };
    float* outputs[2] { out0.data(), out1.data() };
    Vst::AudioBusBuffers inBus {}, outBus {};
    Changes changes, outputChanges;
    Vst::ProcessContext context {};
    Vst::ProcessData data {};

    explicit Host (std::vector<Queue> queues)
    {
        changes.queues = std::move (queues);
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = inputs;
        outBus.channelBuffers32 = outputs;
        // Not zero, so that a part's time shows whether its start was added to the host's time or
        // put in its place.
        context.projectTimeSamples = 1000;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockLength;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &changes;
        data.outputParameterChanges = &outputChanges;
        data.processContext = &context;
    }
};

/** Runs the splitter; the parts it made, each checked for what must hold in
    every part. `whole` tells whether it handed the host's own data over. */
std::vector<Part> split (Host& host, bool& whole)
{
    ParameterPointSplitter splitter;
    std::vector<Part> parts;
    whole = false;

    // Parts arrive through the second callback while process runs, so the locals captured by
    // reference are still alive.
    const auto result = splitter.process (
        host.data, 48000.0,
        [] (Vst::ParamID id)
        {
        // Tells the splitter which ids count; points for other ids must not cut the block.
        return id == a || id == b;
        },
        [&] (Vst::ProcessData& part) -> tresult
        {
        // Identity of the address, not of the contents, shows that the block went over uncut. The
        // checks below are for parts the splitter built itself, so they are skipped.
        if (&part == &host.data)
        {
            whole = true;
            parts.push_back ({ 0, part.numSamples, {}, true });
            return Steinberg::kResultTrue;
        }

        Part p { 0, part.numSamples, {}, part.outputParameterChanges == &host.outputChanges };
        // Output changes must be either null or the host's own object, nothing in between.
        EXPECT_TRUE (part.outputParameterChanges == nullptr || p.outputChanges);

        if (part.numSamples == 0)
        {
            // A parameter flush: no buses, no events.
            EXPECT_EQ (part.numInputs, 0);
            EXPECT_EQ (part.numOutputs, 0);
            EXPECT_EQ (part.inputEvents, nullptr);
            // With no channel pointer to measure from, the flush is placed at the end of the
            // block.
            p.start = blockLength;
        }
        else
        {
            EXPECT_EQ (part.numInputs, 1);
            EXPECT_EQ (part.numOutputs, 1);
            // Pointer difference in samples: a part cut at 17 has its pointer at in0.data() + 17,
            // which gives 17.
            p.start = static_cast<int32> (part.inputs[0].channelBuffers32[0] - host.in0.data());

            // The start comes from the first input channel alone, so both channels of input and
            // output are checked for the same shift.
            for (const auto& [bus, base] :
                 { std::pair { part.inputs, &host.inputs }, std::pair { part.outputs, &host.outputs } })
                for (int c = 0; c < 2; ++c)
                    EXPECT_EQ (bus[0].channelBuffers32[c], (*base)[c] + p.start) << "channel " << c;
        }

        // Each part's context stands at its first sample; a flush keeps
        // that of the last part.
        const auto contextStart = part.numSamples == 0 && ! parts.empty() ? parts.back().start : p.start;
        EXPECT_NE (part.processContext, nullptr);

        // EXPECT_NE carries on after a failure, so the pointer is tested again before it is read.
        if (part.processContext != nullptr)
        {
            EXPECT_EQ (part.processContext->projectTimeSamples, host.context.projectTimeSamples + contextStart)
                << "part at " << p.start;
        }

        for (int32 q = 0; q < part.inputParameterChanges->getParameterCount(); ++q)
        {
            auto* queue = part.inputParameterChanges->getParameterData (q);
            // Starts at -1 so that the check for 0 proves getPoint wrote it.
            int32 offset = -1;
            Vst::ParamValue value = 0.0;
            // A cut falls at the point itself, so a part needs just one point per queue, at its
            // first sample.
            EXPECT_EQ (queue->getPointCount(), 1);
            EXPECT_EQ (queue->getPoint (0, offset, value), Steinberg::kResultTrue);
            EXPECT_EQ (offset, 0);
            p.values[queue->getParameterId()] = value;
        }

        // Added last, because the context check above reads parts.back() as the part before this
        // one.
        parts.push_back (p);
        return Steinberg::kResultTrue;
    });

    EXPECT_EQ (result, Steinberg::kResultTrue);
    return parts;
}

struct SplitCase
{
    const char* name;
    std::vector<Queue> queues;
    std::vector<Part> parts; // empty: the block goes over whole
};

// The rules behind the table: a known parameter's point at offsets 1 to 63 starts a new part.
// Points at 0 or below go with the first part, and if there is nothing else the block stays whole.
// Points at 64 or later go into a zero-length part at the end. The last part carries the output
// changes.
std::vector<SplitCase> splitCases()
{
    // In the case with several points, cuts at 10, 20 and 40 give lengths 10, 10, 20 and 24, which
    // add up to 64. Of the two points at 10 the later one, 0.3, wins, and the unknown id at 5 cuts
    // nothing. In the last case the point at 20 follows one at 30, so it waits until 30 and its
    // 0.3 replaces 0.2.
    return {
        { "no points", {}, {} },
        { "points at offset 0 and below only", { { a, { { -4, 0.1 }, { 0, 0.2 } } }, { b, { { 0, 0.3 } } } }, {} },
        { "a point inside for an unknown parameter", { { unknown, { { 10, 0.5 } } } }, {} },
        { "one point inside", { { a, { { 17, 0.5 } } } }, { { 0, 17, {}, false }, { 17, 47, { { a, 0.5 } }, true } } },
        { "several points per queue, two at one offset, and another queue",
          { { a, { { 0, 0.1 }, { 10, 0.2 }, { 10, 0.3 }, { 40, 0.4 } } },
            { unknown, { { 5, 0.5 } } },
            { b, { { 20, 0.9 } } } },
          { { 0, 10, { { a, 0.1 } }, false },
            { 10, 10, { { a, 0.3 } }, false },
            { 20, 20, { { b, 0.9 } }, false },
            { 40, 24, { { a, 0.4 } }, true } } },
        { "two queues at the same offset",
          { { a, { { 33, 0.25 } } }, { b, { { 33, 0.75 } } } },
          { { 0, 33, {}, false }, { 33, 31, { { a, 0.25 }, { b, 0.75 } }, true } } },
        { "the last sample", { { a, { { 63, 1.0 } } } }, { { 0, 63, {}, false }, { 63, 1, { { a, 1.0 } }, true } } },
        { "below 0, inside, at and past the end",
          { { a, { { -3, 0.1 }, { 30, 0.2 }, { 64, 0.3 }, { 99, 0.4 } } }, { b, { { 64, 0.6 } } } },
          { { 0, 30, { { a, 0.1 } }, false },
            { 30, 34, { { a, 0.2 } }, false },
            { blockLength, 0, { { a, 0.4 }, { b, 0.6 } }, true } } },
        { "past the end only",
          { { a, { { 70, 0.5 } } } },
          { { 0, 64, {}, false }, { blockLength, 0, { { a, 0.5 } }, true } } },
        { "a point before the one ahead of it takes effect with it",
          { { a, { { 0, 0.1 }, { 30, 0.2 }, { 20, 0.3 } } } },
          { { 0, 30, { { a, 0.1 } }, false }, { 30, 34, { { a, 0.3 } }, true } } },
    };
}
} // namespace

TEST (ParameterPointSplitter, CutsTheBlockAtThePointsAndHoldsTheValues)
{
    // Not const, because the queues are moved out of each case into its Host.
    for (auto& c : splitCases())
    {
        SCOPED_TRACE (c.name);
        Host host (std::move (c.queues));
        bool whole = false;
        const auto parts = split (host, whole);

        if (c.parts.empty())
        {
            EXPECT_TRUE (whole) << "expected the host's block untouched, got " << describe (parts);
            EXPECT_EQ (parts.size(), 1u);
        }
        else
        {
            EXPECT_FALSE (whole);
            EXPECT_EQ (describe (parts), describe (c.parts));
        }
    }
}

TEST (ParameterPointSplitter, HandsOverWholeWhatItCannotHoldOrNeedNotCut)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture; what they share has to be
        // static.
        void (*change) (Host&);
    };

    static std::vector<Queue> manyQueues;
    // One queue over the limit. Their points at 10 would cut the block if the count did not
    // prevent it.
    manyQueues.assign (static_cast<std::size_t> (ParameterPointSplitter::maxQueues + 1), Queue { a, { { 10, 0.5 } } });

    const Case cases[] {
        { "more queues than it holds",
          [] (Host& h)
          {
        h.changes.queues = manyQueues;
         } },
        { "more buses than it holds",
          [] (Host& h)
          {
        h.data.numInputs = ParameterPointSplitter::maxBuses + 1;
        // Static because the host data keeps pointing at the array after the lambda has returned.
        static Vst::AudioBusBuffers buses[ParameterPointSplitter::maxBuses + 1] {};
        h.data.inputs = buses;
         } },
        { "more channels than it holds",
          [] (Host& h)
          {
        // Only the count grows while the pointer arrays still have two entries, so the splitter
        // must decide from the count before it reads the pointers.
        h.inBus.numChannels = ParameterPointSplitter::maxChannels + 1;
         } },
        { "64-bit samples",
          [] (Host& h)
          {
        h.data.symbolicSampleSize = Vst::kSample64;
         } },
        { "a parameter flush",
          [] (Host& h)
          {
        h.data.numSamples = 0;
         } },
        { "no parameter changes",
          [] (Host& h)
          {
        h.data.inputParameterChanges = nullptr;
         } },
        };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // This point alone would cut the block at 10, so a whole block shows that the change made
        // the difference.
        Host host ({ { a, { { 10, 0.5 } } } });
        c.change (host);
        bool whole = false;
        split (host, whole);
        EXPECT_TRUE (whole);
    }
}

TEST (ParameterPointSplitter, MovesTheProcessContextWithEachPart)
{
    using Context = Vst::ProcessContext;
    Context from {};
    // These flags decide which fields advanced may move; projectTimeSamples has none and moves
    // regardless.
    from.state = Context::kContTimeValid | Context::kSystemTimeValid | Context::kProjectTimeMusicValid
        | Context::kTempoValid | Context::kBarPositionValid | Context::kTimeSigValid;
    from.projectTimeSamples = 1000;
    from.continousTimeSamples = 5000;
    from.systemTime = 7;
    from.tempo = 120.0;          // a quarter note every 24000 samples at 48 kHz
    from.projectTimeMusic = 7.5; // half a quarter before the bar at 8
    from.barPositionMusic = 4.0;
    // In 4/4 a bar lasts four quarter notes, so the bar after the one at 4 begins at 8.
    from.timeSigNumerator = 4;
    from.timeSigDenominator = 4;

    struct Case
    {
        int32 samples;
        double music;
        double bar;
    };
    // At 24000 samples per quarter, 6000 samples add 0.25 and stay in the bar at 4. 12000 samples
    // add 0.5 and land exactly on 8.0, which already belongs to the new bar. 24000 samples reach
    // 8.5, with the bar still at 8.
    const Case cases[] { { 0, 7.5, 4.0 }, { 6000, 7.75, 4.0 }, { 12000, 8.0, 8.0 }, { 24000, 8.5, 8.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.samples);
        // Returns a moved copy; the same starting context serves all cases, so it must not change.
        const auto moved = ParameterPointSplitter::advanced (from, c.samples, 48000.0);
        EXPECT_EQ (moved.projectTimeSamples, 1000 + c.samples);
        EXPECT_EQ (moved.continousTimeSamples, 5000 + c.samples);
        // System time is in nanoseconds: 6000 samples at 48 kHz add 125000000. The LL constant
        // makes the product 64-bit, since 24000 * 1000000000 does not fit in 32 bits.
        EXPECT_EQ (moved.systemTime, 7 + c.samples * 1000000000LL / 48000);
        // Quarters and halves are exact in binary, so plain equality works here.
        EXPECT_EQ (moved.projectTimeMusic, c.music);
        EXPECT_EQ (moved.barPositionMusic, c.bar);
        EXPECT_EQ (moved.tempo, 120.0);
    }

    // Positions the host did not mark valid stay as they are.
    Context bare = from;
    // Clears all the flags but leaves the values, so a field that moves without its flag would be
    // seen.
    bare.state = 0;
    const auto moved = ParameterPointSplitter::advanced (bare, 6000, 48000.0);
    EXPECT_EQ (moved.projectTimeSamples, 7000);
    EXPECT_EQ (moved.continousTimeSamples, 5000);
    EXPECT_EQ (moved.systemTime, 7);
    EXPECT_EQ (moved.projectTimeMusic, 7.5);
}
