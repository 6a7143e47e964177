// DSP::Exponentials beside the C library's double exp and pow, on arguments
// spread over the ranges the plug-in uses: detector exponents in [-104, 0]
// and level exponents (dB / 20) in [-5, 5]. Both run only when a parameter or
// the sample rate changes, so this is for information, not a hot path.
#include <dsp/Exponentials.h>

#include "FunctionBenchmark.h"

#include <cmath>

namespace
{
using Bench::runOverArguments;

void expOurs (benchmark::State& state)
{
    runOverArguments (state, -104.0f, 0.0f,
                      [] (float x)
                      {
        return DSP::Exponentials::exp (x);
    });
}

void expLibrary (benchmark::State& state)
{
    runOverArguments (state, -104.0f, 0.0f,
                      [] (float x)
                      {
        return (float) std::exp ((double) x);
    });
}

void exp10Ours (benchmark::State& state)
{
    runOverArguments (state, -5.0f, 5.0f,
                      [] (float y)
                      {
        return DSP::Exponentials::exp10 (y);
    });
}

void exp10Library (benchmark::State& state)
{
    runOverArguments (state, -5.0f, 5.0f,
                      [] (float y)
                      {
        return (float) std::pow (10.0, (double) y);
    });
}
} // namespace

BENCHMARK (expOurs);
BENCHMARK (expLibrary);
BENCHMARK (exp10Ours);
BENCHMARK (exp10Library);
