#include "Buffers.h"

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

namespace DSP::Buffers
{
namespace
{
// A destination that shrinks keeps its allocation: its content is overwritten
// in full right after, so a new block of memory would buy nothing.
void resizeLike (const AudioSampleBuffer& source, AudioSampleBuffer& destination)
{
    destination.setSize (source.getNumChannels(), source.getNumSamples(), false, false, true);
}
} // namespace

bool allWithin (const AudioSampleBuffer& buffer, float limit) noexcept
{
    const auto length = buffer.getNumSamples();

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* d = buffer.getReadPointer (channel);
        int i = 0;

#if defined (__SSE2__)
        const auto magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto limits = _mm_set1_ps (limit);
        auto within = _mm_castsi128_ps (_mm_set1_epi32 (-1));

        for (; i + 4 <= length; i += 4)
            within = _mm_and_ps (within, _mm_cmple_ps (_mm_and_ps (_mm_loadu_ps (d + i), magnitudeBits), limits));

        if (_mm_movemask_ps (within) != 0xf)
            return false;
#endif

        for (; i < length; ++i)
            if (! (std::abs (d[i]) <= limit))
                return false;
    }

    return true;
}

void softClipSamples (float* samples, int count) noexcept
{
    int i = 0;

#if defined (__SSE2__)
    // Two samples at a time in double precision: the very operations of
    // softClipSample, lane by lane, with its two tests as bit masks over the
    // curve evaluated for every sample. The same comparisons in the same order
    // pick the same value; for NaN both fail and the curve gives x's own NaN
    // (no other NaN can meet it), so every result has softClipSample's bits.
    const auto three = _mm_set1_pd (3.0);
    const auto minusThree = _mm_set1_pd (-3.0);
    const auto one = _mm_set1_pd (1.0);
    const auto minusOne = _mm_set1_pd (-1.0);
    const auto nine = _mm_set1_pd (9.0);
    const auto twentySeven = _mm_set1_pd (27.0);

    const auto select = [] (__m128d mask, __m128d ifTrue, __m128d ifFalse)
    {
        return _mm_or_pd (_mm_and_pd (mask, ifTrue), _mm_andnot_pd (mask, ifFalse));
    };

    for (; i + 2 <= count; i += 2)
    {
        const auto x = _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (samples + i))));
        const auto numerator = _mm_mul_pd (_mm_add_pd (_mm_mul_pd (x, x), twentySeven), x);
        const auto denominator = _mm_add_pd (_mm_mul_pd (_mm_mul_pd (x, nine), x), twentySeven);
        const auto curve = _mm_div_pd (numerator, denominator);
        const auto aboveMinus3 = select (_mm_cmplt_pd (x, minusThree), minusOne, curve);
        const auto result = select (_mm_cmpgt_pd (x, three), one, aboveMinus3);
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (samples + i), _mm_castps_si128 (_mm_cvtpd_ps (result)));
    }
#endif

    for (; i < count; ++i)
        samples[i] = (float) softClipSample ((double) samples[i]);
}

void copy (const AudioSampleBuffer& source, AudioSampleBuffer& destination)
{
    resizeLike (source, destination);

    const auto length = source.getNumSamples();

    for (int channel = 0; channel < source.getNumChannels(); ++channel)
        juce::FloatVectorOperations::copy (destination.getWritePointer (channel),
                                           source.getReadPointer (channel), length);
}

void add (AudioSampleBuffer& destination, const AudioSampleBuffer& source)
{
    const auto length = destination.getNumSamples();

    for (int channel = 0; channel < destination.getNumChannels(); ++channel)
    {
        auto* d = destination.getWritePointer (channel);
        const auto* s = source.getReadPointer (channel);

        for (int i = 0; i < length; ++i)
            d[i] = s[i] + d[i];
    }
}

void mix (const AudioSampleBuffer& a, const AudioSampleBuffer& b, float gainA, float gainB,
          AudioSampleBuffer& out)
{
    const auto numChannels = a.getNumChannels();
    const auto length = a.getNumSamples();
    const bool outIsB = &out == &b && &out != &a;

    if (&out != &a && ! outIsB)
        resizeLike (a, out);

    withGain (gainA, [&] (auto termA)
    {
        withGain (gainB, [&] (auto termB)
        {
            for (int channel = 0; channel < numChannels; ++channel)
            {
                const auto* pa = a.getReadPointer (channel);
                const auto* pb = b.getReadPointer (channel);
                auto* po = out.getWritePointer (channel);

                // The scaled b is added to the scaled a, in this order.
                for (int i = 0; i < length; ++i)
                    po[i] = termB (pb[i]) + termA (pa[i]);
            }
        });
    });

    // b may be larger than a: written in its own layout, it now shrinks to a's
    // shape, keeping the samples written above.
    if (outIsB)
        out.setSize (numChannels, length, true, false, true);
}

void invert (AudioSampleBuffer& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* d = buffer.getWritePointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            d[i] = d[i] * -1.0f;
    }
}

void softClip (AudioSampleBuffer& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* d = buffer.getWritePointer (channel);
        softClipSamples (d, buffer.getNumSamples());
    }
}
} // namespace DSP::Buffers
