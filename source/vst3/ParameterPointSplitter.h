#pragma once

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

/** Cuts a VST 3 block at the sample offsets of its parameter points, so that
    every point takes effect at its own sample.

    JUCE 7.0.5's component applies the last point of each queue at the block's
    first sample: a change a host sends inside a block would be heard up to a
    block early. Hosts of VST 2 and LV2 plug-ins cut their blocks at a change
    themselves; this does the same for VST 3. The block is processed in parts,
    from one point's sample to the next, each part by JUCE's own process() (a
    ProcessData for the part: channel pointers moved to its first sample, its
    length, and the values that take effect at its first sample), so that
    everything JUCE does per block (parameter notification, the host's bypass,
    the suspended state, reporting the plug-in's own changes) still applies.

    - A point's value is in force from its offset on; before a queue's first
      point the parameter keeps the value it had. Of several points of one
      queue at one sample the last wins, as in JUCE.
    - An offset below 0 counts as 0. A point at or past the block's end takes
      effect after the block: such points reach JUCE in a parameter-only call
      (no samples and no buses, as hosts flush parameters) after the last
      part, so the next block starts with them. A point whose offset is below
      the one before it in its queue (queues are ordered by offset; a host
      that breaks this is at fault) takes effect at that earlier point's
      sample.
    - Queues for parameter IDs the plug-in does not know are ignored, as JUCE
      ignores them: they cut nothing.
    - A block with no point in force after its first sample goes to JUCE
      whole and untouched, as do parameter flushes (numSamples 0), 64-bit
      processing (JUCE refuses it for this plug-in) and a block with more
      parameter queues, buses or channels than the fixed storage below holds
      (its points then land at the block's start, as JUCE applies them).
    - The host's output parameter changes go to the last call only, so JUCE
      reports the plug-in's own changes once per block.
    - The positions in the host's process context move with each part:
      project and continuous time in samples, system time, and with a valid
      tempo the musical position (and the bar start, with a valid time
      signature).
    - Nothing is allocated, locked or waited for: the parts' buses, channel
      pointers and parameter changes live in fixed arrays inside this object,
      and the points are read by a merge walk over one cursor per queue.

    The plug-in has no MIDI in or out, so events are never moved: the first
    part gets the host's input events, the last its output event list.
*/
class ParameterPointSplitter
{
public:
    static constexpr int maxQueues = 64;   // the plug-in has ten parameters; a host sends one queue for each at most
    static constexpr int maxBuses = 8;     // per direction; the plug-in has one
    static constexpr int maxChannels = 64; // per direction, all buses together

    /** Processes `data`, cut at its points. `isKnownParameter (id)` tells
        whether the plug-in has a parameter `id`; `processPart (ProcessData&)`
        runs JUCE's own process() on one part and returns its result.
        `sampleRate` moves the process context's times. */
    template <typename IsKnownParameter, typename ProcessPart>
    Steinberg::tresult process (Steinberg::Vst::ProcessData& data, double sampleRate,
                                IsKnownParameter&& isKnownParameter, ProcessPart&& processPart)
    {
        if (! readQueues (data, isKnownParameter) || ! fitsBuses (data))
            return processPart (data);

        // The values in force at the first sample.
        Steinberg::int32 partStart = 0;
        takeChangesUpTo (0);

        for (;;)
        {
            const auto partEnd = std::min (nextChangeOffset(), data.numSamples);
            const bool lastPart = partEnd == data.numSamples;
            const bool flushFollows = lastPart && nextChangeOffset() != noChange;
            auto part = makePart (data, partStart, partEnd, flushFollows, sampleRate);
            const auto result = processPart (part);

            if (result != Steinberg::kResultTrue || (lastPart && ! flushFollows))
                return result;

            if (lastPart)
            {
                // The points at or past the end: after the block, before the next.
                takeChangesUpTo (noChange);
                auto flush = parameterFlush (part, data);
                return processPart (flush);
            }

            partStart = partEnd;
            takeChangesUpTo (partStart);
        }
    }

    /** The process context `from` as it stands `samples` samples later. */
    static Steinberg::Vst::ProcessContext advanced (const Steinberg::Vst::ProcessContext& from,
                                                    Steinberg::int32 samples, double sampleRate) noexcept
    {
        using Context = Steinberg::Vst::ProcessContext;
        auto result = from;

        if (samples == 0)
            return result;

        result.projectTimeSamples += samples;

        if ((from.state & Context::kContTimeValid) != 0)
            result.continousTimeSamples += samples;

        if (! (sampleRate > 0.0))
            return result;

        const auto seconds = samples / sampleRate;

        if ((from.state & Context::kSystemTimeValid) != 0)
            result.systemTime += static_cast<Steinberg::int64> (std::llround (seconds * 1.0e9));

        if ((from.state & Context::kProjectTimeMusicValid) != 0 && (from.state & Context::kTempoValid) != 0)
        {
            result.projectTimeMusic += seconds * from.tempo / 60.0;

            if ((from.state & Context::kBarPositionValid) != 0 && (from.state & Context::kTimeSigValid) != 0
                && from.timeSigNumerator > 0 && from.timeSigDenominator > 0)
            {
                const auto barLength = 4.0 * from.timeSigNumerator / from.timeSigDenominator;
                const auto bars = std::floor ((result.projectTimeMusic - from.barPositionMusic) / barLength);

                if (bars > 0.0)
                    result.barPositionMusic += bars * barLength;
            }
        }

        return result;
    }

private:
    using int32 = Steinberg::int32;
    static constexpr int32 noChange = std::numeric_limits<int32>::max();

    // The host's points of one known parameter, read one ahead.
    struct Cursor
    {
        Steinberg::Vst::IParamValueQueue* queue = nullptr;
        int32 numPoints = 0;
        int32 next = 0;          // index of the next point to read
        int32 offset = noChange; // where that point takes effect; noChange when none is left
        Steinberg::Vst::ParamValue value = 0.0;
    };

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
    // An interface whose objects live in the splitter: never reference
    // counted or released, and asked for no other interface.
    template <typename Interface>
    class Unshared : public Interface
    {
    public:
        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }

        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
    };

    // One parameter's value for a part: a single point at its first sample.
    class PartQueue final : public Unshared<Steinberg::Vst::IParamValueQueue>
    {
    public:
        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return 1; }

        Steinberg::tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset,
                                                Steinberg::Vst::ParamValue& v) override
        {
            if (index != 0)
                return Steinberg::kResultFalse;

            sampleOffset = 0;
            v = value;
            return Steinberg::kResultTrue;
        }

        Steinberg::tresult PLUGIN_API addPoint (int32, Steinberg::Vst::ParamValue, int32&) override
        {
            return Steinberg::kResultFalse;
        }

        Steinberg::Vst::ParamID id = 0;
        Steinberg::Vst::ParamValue value = 0.0;
    };

    // The values that take effect at a part's first sample.
    class PartChanges final : public Unshared<Steinberg::Vst::IParameterChanges>
    {
    public:
        int32 PLUGIN_API getParameterCount() override { return count; }

        Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
        {
            return index >= 0 && index < count ? &queues[static_cast<std::size_t> (index)] : nullptr;
        }

        Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, int32&) override
        {
            return nullptr;
        }

        std::array<PartQueue, maxQueues> queues;
        int32 count = 0;
    };
#pragma GCC diagnostic pop

    /** Reads the next point of `c` that the host hands out. It takes effect
        no earlier than `earliest`: 0 for a queue's first point, the point
        before it for the others. */
    static void readNextPoint (Cursor& c, int32 earliest) noexcept
    {
        while (c.next < c.numPoints)
        {
            int32 offset = 0;
            Steinberg::Vst::ParamValue value = 0.0;

            if (c.queue->getPoint (c.next++, offset, value) == Steinberg::kResultTrue)
            {
                c.offset = std::max (offset, earliest);
                c.value = value;
                return;
            }
        }

        c.offset = noChange;
    }

    /** Sets up a cursor for each queue of a known parameter. False when the
        block goes to JUCE whole: nothing to cut, or more queues than
        maxQueues. */
    template <typename IsKnownParameter>
    bool readQueues (const Steinberg::Vst::ProcessData& data, IsKnownParameter& isKnownParameter)
    {
        numCursors = 0;

        if (data.numSamples <= 0 || data.inputParameterChanges == nullptr
            || data.symbolicSampleSize != Steinberg::Vst::kSample32)
            return false;

        auto& hostChanges = *data.inputParameterChanges;
        const auto numQueues = hostChanges.getParameterCount();
        bool cutsTheBlock = false;

        for (int32 i = 0; i < numQueues; ++i)
        {
            auto* queue = hostChanges.getParameterData (i);

            if (queue == nullptr || ! isKnownParameter (queue->getParameterId()))
                continue;

            const auto numPoints = queue->getPointCount();

            if (numPoints <= 0)
                continue;

            if (numCursors == maxQueues)
                return false;

            auto& c = cursors[static_cast<std::size_t> (numCursors++)];
            c.queue = queue;
            c.numPoints = numPoints;
            c.next = 0;
            readNextPoint (c, 0);

            for (int32 p = 0; p < numPoints && ! cutsTheBlock; ++p)
            {
                int32 offset = 0;
                Steinberg::Vst::ParamValue value = 0.0;
                cutsTheBlock = queue->getPoint (p, offset, value) == Steinberg::kResultTrue && offset > 0;
            }
        }

        return cutsTheBlock;
    }

    /** The part of `data` from partStart to partEnd, with the changes that
        take effect at its first sample and the context moved there. */
    Steinberg::Vst::ProcessData makePart (const Steinberg::Vst::ProcessData& data, Steinberg::int32 partStart,
                                          Steinberg::int32 partEnd, bool flushFollows, double sampleRate) noexcept
    {
        const bool lastPart = partEnd == data.numSamples;
        Steinberg::Vst::ProcessData part = data;
        part.numSamples = partEnd - partStart;
        part.inputs = partBuses (inputBuses, inputChannels, data.inputs, data.numInputs, partStart);
        part.outputs = partBuses (outputBuses, outputChannels, data.outputs, data.numOutputs, partStart);
        part.inputParameterChanges = &changes;
        part.outputParameterChanges = lastPart && ! flushFollows ? data.outputParameterChanges : nullptr;
        part.inputEvents = partStart == 0 ? data.inputEvents : nullptr;
        part.outputEvents = lastPart ? data.outputEvents : nullptr;

        if (data.processContext != nullptr)
        {
            context = advanced (*data.processContext, partStart, sampleRate);
            part.processContext = &context;
        }

        return part;
    }

    /** A call with no samples and no buses after the last part, as hosts
        flush parameters: it hands over the points at or past the block's end
        and takes the host's output parameter changes. */
    static Steinberg::Vst::ProcessData parameterFlush (const Steinberg::Vst::ProcessData& lastPart,
                                                       const Steinberg::Vst::ProcessData& data) noexcept
    {
        auto flush = lastPart;
        flush.numSamples = 0;
        flush.numInputs = 0;
        flush.numOutputs = 0;
        flush.inputs = nullptr;
        flush.outputs = nullptr;
        flush.inputEvents = nullptr;
        flush.outputEvents = nullptr;
        flush.outputParameterChanges = data.outputParameterChanges;
        return flush;
    }

    bool fitsBuses (const Steinberg::Vst::ProcessData& data) const noexcept
    {
        const auto fits = [] (const Steinberg::Vst::AudioBusBuffers* buses, int32 numBuses)
        {
            if (numBuses < 0 || numBuses > maxBuses || (numBuses > 0 && buses == nullptr))
                return false;

            int32 channels = 0;

            for (int32 b = 0; b < numBuses; ++b)
            {
                if (buses[b].numChannels < 0 || buses[b].numChannels > maxChannels - channels)
                    return false;

                channels += buses[b].numChannels;
            }

            return true;
        };

        return fits (data.inputs, data.numInputs) && fits (data.outputs, data.numOutputs);
    }

    /** The host's buses with every channel pointer moved to sample `start`. */
    static Steinberg::Vst::AudioBusBuffers* partBuses (std::array<Steinberg::Vst::AudioBusBuffers, maxBuses>& buses,
                                                       std::array<Steinberg::Vst::Sample32*, maxChannels>& channels,
                                                       const Steinberg::Vst::AudioBusBuffers* hostBuses, int32 numBuses,
                                                       int32 start) noexcept
    {
        if (hostBuses == nullptr)
            return nullptr;

        std::size_t used = 0;

        for (int32 b = 0; b < numBuses; ++b)
        {
            auto& bus = buses[static_cast<std::size_t> (b)];
            bus = hostBuses[b];

            if (hostBuses[b].channelBuffers32 == nullptr)
                continue;

            bus.channelBuffers32 = channels.data() + used;

            for (int32 c = 0; c < hostBuses[b].numChannels; ++c)
            {
                auto* channel = hostBuses[b].channelBuffers32[c];
                channels[used++] = channel != nullptr ? channel + start : nullptr;
            }
        }

        return buses.data();
    }

    /** The offset of the earliest point not yet taken; noChange when none is left. */
    int32 nextChangeOffset() const noexcept
    {
        int32 earliest = noChange;

        for (int32 i = 0; i < numCursors; ++i)
            earliest = std::min (earliest, cursors[static_cast<std::size_t> (i)].offset);

        return earliest;
    }

    /** Fills `changes` with the value each queue takes at `offset`, for the
        queues with points at or before it not yet taken. */
    void takeChangesUpTo (int32 offset) noexcept
    {
        changes.count = 0;

        for (int32 i = 0; i < numCursors; ++i)
        {
            auto& c = cursors[static_cast<std::size_t> (i)];

            if (c.offset == noChange || c.offset > offset)
                continue;

            Steinberg::Vst::ParamValue value {};

            do
            {
                value = c.value;
                readNextPoint (c, c.offset);
            } while (c.offset != noChange && c.offset <= offset);

            auto& q = changes.queues[static_cast<std::size_t> (changes.count++)];
            q.id = c.queue->getParameterId();
            q.value = value;
        }
    }

    std::array<Cursor, maxQueues> cursors;
    int32 numCursors = 0;
    PartChanges changes;
    std::array<Steinberg::Vst::AudioBusBuffers, maxBuses> inputBuses, outputBuses;
    std::array<Steinberg::Vst::Sample32*, maxChannels> inputChannels, outputChannels;
    Steinberg::Vst::ProcessContext context {};
};
