#include "Simd.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

namespace DSP::Simd
{
namespace
{
// What the CPU offers, read the first time anyone asks. GCC's and Clang's
// checks include the operating system's support for the wider registers
// (XGETBV); the CPU model is read first, in case this runs before the
// compiler's own start-up code has read it. The 512-bit loops are built for
// 64-bit x86 only: 32-bit code gets no more than AVX2.
Level offeredByTheCpu() noexcept
{
#if QUILLANTHORPE_SIMD_X86
    __builtin_cpu_init();

 #if defined(__x86_64__)
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512dq")
        && __builtin_cpu_supports ("avx512bw"))
        return Level::avx512;
 #endif

    if (__builtin_cpu_supports ("avx2"))
        return Level::avx2;

    if (__builtin_cpu_supports ("avx"))
        return Level::avx;
#endif

    return QUILLANTHORPE_SIMD_SSE2 ? Level::sse2 : Level::plain;
}

// The narrower set the environment asks for, if any.
Level askedFor() noexcept
{
    const char* asked = std::getenv ("QUILLANTHORPE_SIMD");

    for (auto l : { Level::plain, Level::sse2, Level::avx, Level::avx2 })
        if (asked != nullptr && std::strcmp (asked, nameOf (l)) == 0)
            return l;

    return Level::widest;
}

Level widestAllowed = Level::widest;
} // namespace

const char* nameOf (Level l) noexcept
{
    switch (l)
    {
        case Level::plain: return "plain";
        case Level::sse2: return "sse2";
        case Level::avx: return "avx";
        case Level::avx2: return "avx2";
        case Level::avx512: return "avx512";
    }

    return "?";
}

Level offered() noexcept
{
    static const auto cpu = offeredByTheCpu();
    return cpu;
}

Level level() noexcept
{
    static const auto environment = askedFor();
    const auto allowed = environment < widestAllowed ? environment : widestAllowed;
    return offered() < allowed ? offered() : allowed;
}

void limit (Level widest) noexcept { widestAllowed = widest; }
} // namespace DSP::Simd
