// Each vector loop of the soft clipper (SSE2, and AVX where the CPU has it)
// against the one-sample-at-a-time loop, bit for bit: hostile values (NaNs of
// either sign and with payloads, infinities, denormals, the largest floats,
// the clamps at +-3 and their neighbours, signed zeros alone and in runs) at
// every position of a vector, and every length from 0 to past two vectors, so
// that each loop's tail and its hand-over to the scalar loop are covered.
#include <dsp/SoftClipKernels.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>
#include <TestHelpers.h>

namespace
{
float fromBits (std::uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

std::vector<float> hostileValues()
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    std::vector<float> values {
        0.0f,
        -0.0f,
        1.0f,
        -1.0f,
        3.0f,
        -3.0f,
        std::nextafter (3.0f, 4.0f),
        std::nextafter (3.0f, 0.0f),
        std::nextafter (-3.0f, -4.0f),
        std::nextafter (-3.0f, 0.0f),
        inf,
        -inf,
        std::numeric_limits<float>::max(),
        -std::numeric_limits<float>::max(),
        1.0e30f,
        -1.0e30f,
        1.0e-30f,
        std::numeric_limits<float>::denorm_min(),
        -std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::min() / 3.0f,
        -std::numeric_limits<float>::min() / 7.0f,
        fromBits (0x7fc00000u),
        fromBits (0xffc00000u),
        fromBits (0x7fc12345u),
        fromBits (0xffd54321u),
        fromBits (0x7f800001u),
        fromBits (0xff812345u), // signalling NaNs
    };

    // Runs of zeros of both signs and of tiny samples, long enough to fill
    // whole vectors, up to and just past 2^-27 (below which the curve gives
    // the sample itself).
    for (int i = 0; i < 9; ++i)
        values.push_back (i % 3 == 1 ? -0.0f : 0.0f);

    const auto tiny = std::ldexp (1.0f, -27);
    for (const float v : { 1.0e-12f, -3.0e-9f, std::nextafter (tiny, 0.0f), -std::nextafter (tiny, 0.0f), 1.0e-30f,
                           -1.0e-20f, tiny, -tiny, std::nextafter (tiny, 1.0f), 2.0e-8f })
        values.push_back (v);

    std::mt19937 rng (11);
    std::uniform_real_distribution<float> dist (-4.0f, 4.0f);

    while (values.size() < 83)
        values.push_back (dist (rng));

    return values;
}

struct NamedKernel
{
    const char* name;
    DSP::SoftClipKernels::Kernel kernel;
};

void expectSameAsScalar (const NamedKernel& candidate)
{
    const auto values = hostileValues();

    // Every value at every lane position: rotations of the table.
    for (std::size_t rotation = 0; rotation < 8; ++rotation)
    {
        for (int length = 0; length <= 11; ++length)
        {
            std::vector<float> expected, actual;

            for (std::size_t i = 0; i < values.size(); ++i)
                expected.push_back (values[(i + rotation) % values.size()]);

            // Lengths 0 to 11 at the start, the whole table in the remaining call.
            actual = expected;
            DSP::SoftClipKernels::scalar (expected.data(), length);
            DSP::SoftClipKernels::scalar (expected.data() + length, (int) expected.size() - length);
            candidate.kernel (actual.data(), length);
            candidate.kernel (actual.data() + length, (int) actual.size() - length);

            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_TRUE (TestHelpers::sameBits (expected[i], actual[i]))
                    << candidate.name << ": rotation " << rotation << ", split at " << length << ", sample " << i
                    << " (input " << values[(i + rotation) % values.size()] << "): " << expected[i] << " vs "
                    << actual[i];
        }
    }
}
} // namespace

TEST (SoftClipKernels, VectorLoopsGiveTheScalarLoopsBits)
{
    const NamedKernel candidates[] {
        { "SSE2", DSP::SoftClipKernels::sse2() },
        { "AVX", DSP::SoftClipKernels::avx() },
        { "AVX-512", DSP::SoftClipKernels::avx512() },
        { "chosen", DSP::SoftClipKernels::best() },
    };

    int tested = 0;

    for (const auto& candidate : candidates)
    {
        if (candidate.kernel == nullptr)
            continue;

        SCOPED_TRACE (candidate.name);
        expectSameAsScalar (candidate);
        ++tested;
    }

#if defined(__x86_64__)
    // SSE2 is part of every x86-64 CPU; the chosen loop is always there.
    EXPECT_NE (DSP::SoftClipKernels::sse2(), nullptr);
#endif
    EXPECT_GE (tested, 1);

    // Other processors (aarch64) have the scalar loop alone, chosen above.
    if (DSP::SoftClipKernels::sse2() == nullptr)
        GTEST_SKIP() << "no vector loop for this processor: the chosen loop is the scalar one";

    if (DSP::SoftClipKernels::avx() == nullptr)
        GTEST_SKIP() << "this CPU has no AVX: only the SSE2 loop was compared";

    if (DSP::SoftClipKernels::avx512() == nullptr)
        GTEST_SKIP() << "this CPU has no AVX-512: the SSE2 and AVX loops were compared";
}

TEST (SoftClipKernels, ChoosesTheWidestLoopTheCpuRuns)
{
    using namespace DSP::SoftClipKernels;
    const auto expected = avx512() != nullptr ? avx512()
        : avx() != nullptr                    ? avx()
        : sse2() != nullptr                   ? sse2()
                                              : static_cast<Kernel> (scalar);
    EXPECT_EQ (best(), expected);
}
