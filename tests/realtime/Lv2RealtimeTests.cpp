// The LV2 module's run() on the audio thread: once the block size is steady it
// allocates nothing, with the host moving control ports between blocks. The
// module is loaded with dlopen; its allocations go through this binary's
// counting functions, as the warm-up check shows.

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <lv2/core/lv2.h>

#include <dlfcn.h>

#include <array>
#include <random>
#include <vector>

namespace
{
const LV2_Descriptor* descriptor()
{
    static void* module = ::dlopen (QUILLANTHORPE_LV2_MODULE, RTLD_NOW | RTLD_LOCAL);

    if (module == nullptr)
        return nullptr;

    auto entry = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (::dlsym (module, "lv2_descriptor"));
    return entry != nullptr ? entry (0) : nullptr;
}

struct Ports
{
    std::array<std::vector<float>, 2> in, out;
    // Port values in plain units, in the processor's parameter order.
    std::array<float, 9> controls { 0.0f, 1.0f, 0.0f, -40.0f, 10.0f, 1.0f, 1.0f, 0.0f, 1.0f };
    float latency = 0.0f;
};

void fill (Ports& ports, std::mt19937& rng)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (auto& channel : ports.in)
        for (auto& sample : channel)
            sample = 0.5f * noise (rng);
}
} // namespace

TEST (Lv2Realtime, SteadyStateRunNeverAllocates)
{
    const auto* d = descriptor();
    ASSERT_NE (d, nullptr) << ::dlerror();

    for (const float hq : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (hq);
        constexpr uint32_t blockSize = 256;
        Ports ports;
        ports.controls[1] = hq;

        AllocationCounter::Counts creation;
        LV2_Handle handle = nullptr;
        {
            AllocationCounter::Scope scope;
            const LV2_Feature* features[] { nullptr };
            handle = d->instantiate (d, 48000.0, "", features);
            creation = scope.counts();
        }
        ASSERT_NE (handle, nullptr);
        EXPECT_GT (creation.allocations, 0u) << "the counter sees the module's allocations";

        for (uint32_t c = 0; c < 2; ++c)
        {
            ports.in[c].resize (blockSize);
            ports.out[c].resize (blockSize);
            d->connect_port (handle, c, ports.in[c].data());
            d->connect_port (handle, 2 + c, ports.out[c].data());
        }

        for (uint32_t p = 0; p < 9; ++p)
            d->connect_port (handle, 4 + p, &ports.controls[p]);

        d->connect_port (handle, 13, &ports.latency);
        d->activate (handle);

        std::mt19937 rng (3);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        fill (ports, rng);
        d->run (handle, blockSize);   // warm-up: sizes buffers, makes gates

        for (int block = 0; block < 40; ++block)
        {
            ports.controls[3] = -80.0f * unit (rng);          // Threshold
            ports.controls[4] = 1.0f + 249.0f * unit (rng);   // Release
            ports.controls[6] = unit (rng);                   // Ghosts
            ports.controls[8] = unit (rng) < 0.5f ? 0.0f : 1.0f;   // Clip
            fill (ports, rng);

            const auto counts = AllocationCounter::countDuring ([&] { d->run (handle, blockSize); });

            ASSERT_EQ (counts.allocations, 0u) << "block " << block;
            ASSERT_EQ (counts.deallocations, 0u) << "block " << block;
        }

        d->deactivate (handle);
        d->cleanup (handle);
    }
}
