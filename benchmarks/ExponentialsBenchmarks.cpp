// DSP::Exponentials beside the C library's double exp and pow, on arguments
// spread over the ranges the plug-in uses: detector exponents in [-104, 0]
// and level exponents (dB / 20) in [-5, 5]. Both run only when a parameter or
// the sample rate changes, so this is for information, not a hot path.
#include <dsp/Exponentials.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
std::vector<float> uniformArguments (float low, float high)
{
    std::mt19937 rng (42);
    std::uniform_real_distribution<float> value (low, high);
    std::vector<float> arguments (1024);
    for (auto& a : arguments)
        a = value (rng);
    return arguments;
}

template <typename Function>
void run (benchmark::State& state, float low, float high, Function function)
{
    const auto arguments = uniformArguments (low, high);
    for (auto _ : state)
        for (float a : arguments)
            benchmark::DoNotOptimize (function (a));
    state.SetItemsProcessed (state.iterations() * (benchmark::IterationCount) arguments.size());
}

void expOurs (benchmark::State& state)
{
    run (state, -104.0f, 0.0f, [] (float x) { return DSP::Exponentials::exp (x); });
}

void expLibrary (benchmark::State& state)
{
    run (state, -104.0f, 0.0f, [] (float x) { return (float) std::exp ((double) x); });
}

void exp10Ours (benchmark::State& state)
{
    run (state, -5.0f, 5.0f, [] (float y) { return DSP::Exponentials::exp10 (y); });
}

void exp10Library (benchmark::State& state)
{
    run (state, -5.0f, 5.0f, [] (float y) { return (float) std::pow (10.0, (double) y); });
}
} // namespace

BENCHMARK (expOurs);
BENCHMARK (expLibrary);
BENCHMARK (exp10Ours);
BENCHMARK (exp10Library);
