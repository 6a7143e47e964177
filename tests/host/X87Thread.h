#pragma once

// A thread as Windows starts it: the x87 unit rounding to 53-bit precision
// (control word 0x027F) instead of the 64 bits Linux starts threads with.
// Code that uses the x87 unit (long double, some runtime libraries' exp and
// pow) can give other bits there; the plug-in's output must not change.

#include <cstdint>
#include <functional>

namespace HostTest
{
/** True where the x87 control word can be set (x86 and x86-64). */
bool haveX87();

/** The precision-control word Windows gives new threads: all exceptions
    masked, round to nearest, 53-bit precision. */
constexpr std::uint16_t x87DoublePrecision = 0x027F;

/** Runs `work` on a new thread whose x87 control word was set to
    x87DoublePrecision first; rethrows what `work` throws. Returns the
    control word read back after `work` returned. */
std::uint16_t runOnX87DoublePrecisionThread (const std::function<void()>& work);
} // namespace HostTest
