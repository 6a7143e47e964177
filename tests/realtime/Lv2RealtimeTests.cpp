// The LV2 module's run() on the audio thread: given the largest block in the
// host's options, it allocates nothing from the first run on, with the host
// moving control ports between blocks; without it (lv2apply passes none),
// the first run sizes the buffers and the later ones allocate nothing. The
// module is loaded with dlopen; its allocations go through this binary's
// counting functions, as the check on instantiate shows.

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <array>
#include <map>
#include <optional>
#include <random>
#include <string>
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

// urid:map and the options a host passes, with the block length under the
// key the host chooses (maxBlockLength or nominalBlockLength).
struct HostFeatures
{
    explicit HostFeatures (const char* blockLengthKey, int32_t blockLength) : length (blockLength)
    {
        options[0] = { LV2_OPTIONS_INSTANCE,
                       0,
                       map.map (map.handle, blockLengthKey),
                       sizeof (int32_t),
                       map.map (map.handle, LV2_ATOM__Int),
                       &length };
    }

    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& uris = *static_cast<std::map<std::string, LV2_URID>*> (handle);
        return uris.emplace (uri, (LV2_URID) uris.size() + 1).first->second;
    }

    std::map<std::string, LV2_URID> uris;
    LV2_URID_Map map { &uris, mapUri };
    int32_t length;
    LV2_Options_Option options[2] {};
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    const LV2_Feature* list[3] { &mapFeature, &optionsFeature, nullptr };
};

void fill (Ports& ports, std::mt19937& rng)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (auto& channel : ports.in)
        for (auto& sample : channel)
            sample = 0.5f * noise (rng);
}
} // namespace

TEST (Lv2Realtime, RunNeverAllocatesFromTheFirstBlockWhenTheHostAnnouncesIt)
{
    const auto* d = descriptor();
    ASSERT_NE (d, nullptr) << ::dlerror();
    constexpr uint32_t blockSize = 256;

    struct Case
    {
        const char* key;
        int32_t announced;
        bool firstRunAllocates;
    };
    const Case cases[] {
        { LV2_BUF_SIZE__maxBlockLength, (int32_t) blockSize, false },
        { LV2_BUF_SIZE__nominalBlockLength, (int32_t) blockSize, false },
        { nullptr, 0, true }, // no options: the first run sizes the buffers
    };

    for (const auto& c : cases)
    {
        for (const float hq : { 1.0f, 0.0f })
        {
            SCOPED_TRACE (testing::Message() << (c.key != nullptr ? c.key : "no options") << ", hq " << hq);
            Ports ports;
            ports.controls[1] = hq;

            std::optional<HostFeatures> host;
            const LV2_Feature* none[] { nullptr };

            if (c.key != nullptr)
                host.emplace (c.key, c.announced);

            AllocationCounter::Counts creation;
            LV2_Handle handle = nullptr;
            {
                AllocationCounter::Scope scope;
                handle = d->instantiate (d, 48000.0, "", host.has_value() ? host->list : none);
                creation = scope.counts();
            }
            ASSERT_NE (handle, nullptr);
            EXPECT_GT (creation.allocations, 0u) << "the counter sees the module's allocations";

            for (uint32_t channel = 0; channel < 2; ++channel)
            {
                ports.in[channel].resize (blockSize);
                ports.out[channel].resize (blockSize);
                d->connect_port (handle, channel, ports.in[channel].data());
                d->connect_port (handle, 2 + channel, ports.out[channel].data());
            }

            for (uint32_t p = 0; p < 9; ++p)
                d->connect_port (handle, 4 + p, &ports.controls[p]);

            d->connect_port (handle, 13, &ports.latency);
            d->activate (handle);

            std::mt19937 rng (3);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);

            for (int block = 0; block < 40; ++block)
            {
                if (block > 0)
                {
                    ports.controls[3] = -80.0f * unit (rng);             // Threshold
                    ports.controls[4] = 1.0f + 249.0f * unit (rng);      // Release
                    ports.controls[6] = unit (rng);                      // Ghosts
                    ports.controls[8] = unit (rng) < 0.5f ? 0.0f : 1.0f; // Clip
                }

                if (block % 10 == 9)
                    ports.controls[1] = 1.0f - ports.controls[1]; // HQ

                fill (ports, rng);
                const auto length = block % 4 == 3 ? blockSize / 3 : blockSize;
                const auto counts = AllocationCounter::countDuring (
                    [&]
                    {
                    d->run (handle, length);
                });

                if (block == 0 && c.firstRunAllocates)
                {
                    EXPECT_GT (counts.allocations, 0u);
                    continue;
                }

                ASSERT_EQ (counts.allocations, 0u) << "block " << block;
                ASSERT_EQ (counts.deallocations, 0u) << "block " << block;
            }

            d->deactivate (handle);
            d->cleanup (handle);
        }
    }
}
