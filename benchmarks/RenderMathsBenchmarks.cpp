// The renderer's exp, sin, cos and log10 (tools/render/maths) beside the C
// library's, on the arguments the renderer gives them: the demo's decays
// (exp in [-20, 0]) and phases (sin in [0, 500]), called once a sample; the
// analysis's filter frequencies (sin, cos in [0, 3]) and levels (log10 of
// gains in [1e-6, 4]), called once a render or once a note.
#include "analysis/maths/Maths.h"

#include "FunctionBenchmark.h"

#include <cmath>

namespace
{
using Bench::runOverArguments;

void renderExpOurs (benchmark::State& s)
{
    runOverArguments (s, -20.0, 0.0,
                      [] (double x)
                      {
        return Maths::exp (x);
    });
}
void renderExpLibrary (benchmark::State& s)
{
    runOverArguments (s, -20.0, 0.0,
                      [] (double x)
                      {
        return std::exp (x);
    });
}
void renderSinOurs (benchmark::State& s)
{
    runOverArguments (s, 0.0, 500.0,
                      [] (double x)
                      {
        return Maths::sin (x);
    });
}
void renderSinLibrary (benchmark::State& s)
{
    runOverArguments (s, 0.0, 500.0,
                      [] (double x)
                      {
        return std::sin (x);
    });
}
void renderCosOurs (benchmark::State& s)
{
    runOverArguments (s, 0.0, 3.0,
                      [] (double x)
                      {
        return Maths::cos (x);
    });
}
void renderCosLibrary (benchmark::State& s)
{
    runOverArguments (s, 0.0, 3.0,
                      [] (double x)
                      {
        return std::cos (x);
    });
}
void renderLog10Ours (benchmark::State& s)
{
    runOverArguments (s, 1.0e-6, 4.0,
                      [] (double x)
                      {
        return Maths::log10 (x);
    });
}
void renderLog10Library (benchmark::State& s)
{
    runOverArguments (s, 1.0e-6, 4.0,
                      [] (double x)
                      {
        return std::log10 (x);
    });
}
} // namespace

BENCHMARK (renderExpOurs);
BENCHMARK (renderExpLibrary);
BENCHMARK (renderSinOurs);
BENCHMARK (renderSinLibrary);
BENCHMARK (renderCosOurs);
BENCHMARK (renderCosLibrary);
BENCHMARK (renderLog10Ours);
BENCHMARK (renderLog10Library);
