// Parameter points inside VST 3 blocks. A VST 3 host may send a change as a
// point at a sample offset inside a block; the module applies it from that
// sample on. Its render then equals, bit for bit, the render of a host that
// cuts its blocks at every point and makes each change between the two parts:
// VST 2 processReplacing with setParameter for the plug-in's parameters, and
// VST 3 with the changes at offset 0 for the bypass parameter VST 3 hosts get.
//
// Each case also checks that its fixture can tell: the same points applied at
// their blocks' first samples give another render.

#include "HostParameterOrder.h"
#include "Vst2Host.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace HostParameterOrder;

// The host's bypass (VST 3 only).
constexpr int hostBypass = -1;
constexpr Steinberg::Vst::ParamID hostBypassId = 0x62797073; // "byps"

/** Parameter `index` takes the normalised `value` from sample `offset` of
    block `block` on. Offsets outside the block are kept as a host may send
    them: one before the block counts as its first sample, one at or past its
    end as the next block's first. */
struct TimedPoint
{
    int block;
    int offset;
    int index;
    float value;
};

/** Blocks of a render and the points sent in them. */
struct Blocking
{
    std::vector<int> blocks;
    std::vector<TimedPoint> points;
};

struct PointCase
{
    const char* name;
    int blockSize;
    std::vector<TimedPoint> points;
};

// Every case starts from these settings, at the first sample: Ghosts low and
// some Boost, so that the gate's decisions and the clipper are heard.
const TimedPoint setup[] { { 0, 0, mixGhosts, 0.2f }, { 0, 0, trimOut, 0.25f } };

constexpr std::size_t signalLength = 9216; // 18 blocks of 512, 9 of 1024

// The drum signal has a loud hit every 3900 samples from 0, and ghost notes
// at 1300 and 2600 samples after each, every burst 900 samples long; the
// blocks below start inside bursts, so that even a point at offset 1 is
// heard.
const PointCase singlePoints[] {
    { "Threshold at offset 1", 512, { { 11, 1, gateThr, 0.0f } } },
    { "Release at offset 137", 512, { { 9, 137, gateRel, 0.0f } } },
    { "Pops at the block's last sample", 512, { { 8, 511, mixPops, 0.3f } } },
    { "Ghosts at offset 1", 512, { { 16, 1, mixGhosts, 0.9f } } },
    { "plug-in Bypass at offset 137", 512, { { 16, 137, bypassed, 1.0f } } },
    { "HQ off at offset 1", 1024, { { 4, 1, hq, 0.0f } } },
    { "Trim at offset 137", 1024, { { 2, 137, trimInput, 0.8f } } },
    { "Boost at the block's last sample", 1024, { { 8, 1023, trimOut, 0.6f } } },
    { "Clip off at offset 137", 1024, { { 4, 137, clipOutput, 0.0f } } },
};

const PointCase severalPoints[] {
    { "one queue, four points",
      1024,
      { { 4, 1, gateThr, 0.0f }, { 4, 300, gateThr, 0.9f }, { 4, 301, gateThr, 0.2f }, { 4, 1023, gateThr, 0.6f } } },
    { "several parameters at the same and at different offsets",
      1024,
      { { 8, 0, hq, 0.0f },
        { 8, 200, mixPops, 0.4f },
        { 8, 200, mixGhosts, 0.1f },
        { 8, 200, trimOut, 0.6f },
        { 8, 600, clipOutput, 0.0f },
        { 8, 700, hq, 1.0f },
        { 8, 900, trimInput, 0.9f } } },
    { "points in consecutive blocks, some at offset 0",
      512,
      { { 8, 0, gateThr, 0.1f },
        { 8, 50, gateRel, 0.0f },
        { 9, 0, gateRel, 1.0f },
        { 9, 1, gateThr, 0.9f },
        { 9, 511, mixPops, 0.2f },
        { 10, 3, hq, 0.0f } } },
    { "HQ switched off and on again in one block", 512, { { 16, 5, hq, 0.0f }, { 16, 260, hq, 1.0f } } },
    { "offsets before the block and at or past its end",
      512,
      { { 8, -5, gateThr, 0.0f },
        { 8, 100, mixPops, 0.5f },
        { 8, 512, mixPops, 0.3f },
        { 8, 700, mixGhosts, 0.9f },
        { 11, 600, trimOut, 0.5f } } },
};

// The host's bypass; each case also checks that the input passes through
// untouched wherever the bypass is on.
const PointCase hostBypassPoints[] {
    { "on at offset 137, off at offset 300 two blocks later",
      512,
      { { 8, 137, hostBypass, 1.0f }, { 10, 300, hostBypass, 0.0f } } },
    { "on and off again in one block", 1024, { { 4, 100, hostBypass, 1.0f }, { 4, 900, hostBypass, 0.0f } } },
    { "on with a parameter at the same offset, off with another",
      512,
      { { 8, 200, hostBypass, 1.0f },
        { 8, 200, gateThr, 0.0f },
        { 8, 400, hostBypass, 0.0f },
        { 8, 401, mixPops, 0.3f } } },
};

Blocking hostBlocking (const PointCase& c)
{
    Blocking b;
    b.blocks.assign (signalLength / static_cast<std::size_t> (c.blockSize), c.blockSize);
    b.points.assign (std::begin (setup), std::end (setup));
    b.points.insert (b.points.end(), c.points.begin(), c.points.end());
    return b;
}

std::vector<std::size_t> blockStarts (const std::vector<int>& blocks)
{
    std::vector<std::size_t> starts { 0 };

    for (const auto n : blocks)
        starts.push_back (starts.back() + static_cast<std::size_t> (n));

    return starts;
}

/** The sample from which a point is in force. */
std::size_t sampleOf (const TimedPoint& p, const std::vector<int>& blocks, const std::vector<std::size_t>& starts)
{
    const auto b = static_cast<std::size_t> (p.block);
    return starts[b] + static_cast<std::size_t> (std::clamp (p.offset, 0, blocks[b]));
}

/** What a host that cuts its blocks sends: the blocks cut at every point's
    sample, each change at offset 0 of the part that starts there, in the
    order given. */
Blocking splitAtPoints (const Blocking& host)
{
    const auto starts = blockStarts (host.blocks);
    std::set<std::size_t> cuts (starts.begin(), starts.end());

    for (const auto& p : host.points)
        cuts.insert (sampleOf (p, host.blocks, starts));

    const std::vector<std::size_t> partStarts (cuts.begin(), cuts.end());
    Blocking split;

    for (std::size_t i = 0; i + 1 < partStarts.size(); ++i)
        split.blocks.push_back (static_cast<int> (partStarts[i + 1] - partStarts[i]));

    for (const auto& p : host.points)
    {
        const auto part = std::find (partStarts.begin(), partStarts.end(), sampleOf (p, host.blocks, starts));
        split.points.push_back ({ static_cast<int> (part - partStarts.begin()), 0, p.index, p.value });
    }

    return split;
}

/** The same points, those inside their blocks moved to the blocks' first
    samples (where JUCE's VST 3 wrapper on its own applies them). */
Blocking atBlockStarts (Blocking host)
{
    for (auto& p : host.points)
        if (p.offset > 0 && p.offset < host.blocks[static_cast<std::size_t> (p.block)])
            p.offset = 0;

    return host;
}

HostTest::StereoSignal slice (const HostTest::StereoSignal& s, std::size_t begin, std::size_t end)
{
    return {
        { s.left.begin() + static_cast<std::ptrdiff_t> (begin), s.left.begin() + static_cast<std::ptrdiff_t> (end) },
        { s.right.begin() + static_cast<std::ptrdiff_t> (begin), s.right.begin() + static_cast<std::ptrdiff_t> (end) }
    };
}

HostTest::StereoSignal renderVst3 (const HostTest::StereoSignal& input, const Blocking& b)
{
    Vst3::BlockPoints points (b.blocks.size());

    for (const auto& p : b.points)
        points[static_cast<std::size_t> (p.block)].push_back (
            { p.index == hostBypass ? hostBypassId : Vst3::parameterId (p.index), p.offset, p.value });

    Vst3::Instance instance;
    return instance.process (input, b.blocks, points);
}

/** VST 2: only for points at offset 0, on the plug-in's own parameters. */
HostTest::StereoSignal renderVst2 (const HostTest::StereoSignal& input, const Blocking& b)
{
    HostTest::Scenario scenario { "VST 2", {} };

    for (const auto& p : b.points)
    {
        EXPECT_TRUE (p.offset == 0 && p.index >= 0) << "VST 2 has no points inside blocks, nor the host's bypass";
        scenario.changes.push_back ({ p.block, p.index, p.value });
    }

    Vst2::Effect effect;
    return effect.process (scenario, input, b.blocks);
}

/** The VST 3 render with points equals `reference` rendered with the
    blocks cut at the points, and differs from it with the points at their
    blocks' starts. */
template <typename Reference>
HostTest::StereoSignal expectPointsLandOnTheirSamples (const PointCase& c, const HostTest::StereoSignal& input,
                                                       Reference&& reference)
{
    SCOPED_TRACE (c.name);
    SCOPED_TRACE ("blocks of " + std::to_string (c.blockSize));

    const auto host = hostBlocking (c);
    const auto expected = reference (input, splitAtPoints (host));
    const auto early = reference (input, splitAtPoints (atBlockStarts (host)));
    EXPECT_NE (HostTest::firstBitDifference (expected, early), "")
        << "the fixture cannot tell a point's sample from its block's start";

    const auto vst3 = renderVst3 (input, host);
    EXPECT_EQ (HostTest::firstBitDifference (expected, vst3), "");
    return vst3;
}
} // namespace

TEST (Vst3ParameterPoints, OnePointInsideABlockEqualsTheVst2RenderCutThere)
{
    const auto input = HostTest::drumSignal (signalLength);

    for (const auto& c : singlePoints)
        expectPointsLandOnTheirSamples (c, input, renderVst2);
}

TEST (Vst3ParameterPoints, SeveralPointsEqualTheVst2RenderCutAtEach)
{
    const auto input = HostTest::drumSignal (signalLength);

    for (const auto& c : severalPoints)
        expectPointsLandOnTheirSamples (c, input, renderVst2);
}

TEST (Vst3ParameterPoints, HostBypassAtPointsEqualsTheVst3RenderCutThere)
{
    const auto input = HostTest::drumSignal (signalLength);

    for (const auto& c : hostBypassPoints)
    {
        const auto output = expectPointsLandOnTheirSamples (c, input, renderVst3);

        // Where the bypass is on, the input passes through untouched.
        const auto host = hostBlocking (c);
        const auto starts = blockStarts (host.blocks);
        std::size_t on = 0;

        for (const auto& p : c.points)
        {
            if (p.index != hostBypass)
                continue;

            const auto at = sampleOf (p, host.blocks, starts);

            if (p.value >= 0.5f)
            {
                on = at;
                continue;
            }

            ASSERT_LT (on, at) << c.name;
            EXPECT_EQ (HostTest::firstBitDifference (slice (input, on, at), slice (output, on, at)), "")
                << c.name << ": bypassed from sample " << on << " to " << at;
        }
    }
}
