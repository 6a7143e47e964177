#pragma once

// Runs a check at every instruction set the CPU offers, narrowest first, so
// that each of the signal path's loop widths is held to the same bits.

#include <dsp/Simd.h>

#include <gtest/gtest.h>

namespace TestHelpers
{
/** Calls check once for each set from plain up to what the CPU offers
    (DSP::Simd::limit), with the set's name in the failure trace; the limit
    is lifted again afterwards. */
template <typename Check>
void atEveryInstructionSet (Check&& check)
{
    using DSP::Simd::Level;

    for (auto level : { Level::plain, Level::sse2, Level::avx, Level::avx2, Level::avx512 })
    {
        if (level > DSP::Simd::offered())
            break;

        DSP::Simd::limit (level);
        SCOPED_TRACE (testing::Message() << "instruction set " << DSP::Simd::nameOf (level));
        check();
    }

    DSP::Simd::limit (Level::widest);
}
} // namespace TestHelpers
