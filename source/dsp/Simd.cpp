#include "Simd.h"

namespace DSP::Simd
{
namespace
{
// What the CPU offers, read the first time anyone asks. GCC's and Clang's
// check of AVX includes the operating system's support for the wider
// registers (XGETBV); the CPU model is read first, in case this runs before
// the compiler's own start-up code has read it.
Level offered() noexcept
{
#if QUILLANTHORPE_SIMD_X86
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("avx"))
        return Level::avx;
#endif

    return QUILLANTHORPE_SIMD_SSE2 ? Level::sse2 : Level::plain;
}

Level widestAllowed = Level::avx;
} // namespace

Level level() noexcept
{
    static const auto cpu = offered();
    return cpu < widestAllowed ? cpu : widestAllowed;
}

void limit (Level widest) noexcept { widestAllowed = widest; }
} // namespace DSP::Simd
