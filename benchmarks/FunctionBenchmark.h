#pragma once

// Times a function of one float or double over 1024 arguments drawn evenly
// from [low, high] (the same arguments every run), as items per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace Bench
{
template <typename Value, typename Function>
void runOverArguments (benchmark::State& state, Value low, Value high, Function function)
{
    std::mt19937 rng (42);
    std::uniform_real_distribution<Value> value (low, high);
    std::vector<Value> arguments (1024);
    for (auto& a : arguments)
        a = value (rng);

    for (auto _ : state)
        for (Value a : arguments)
            benchmark::DoNotOptimize (function (a));
    state.SetItemsProcessed (state.iterations() * (benchmark::IterationCount) arguments.size());
}
} // namespace Bench
