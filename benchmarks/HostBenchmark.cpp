// Real-time factors as a host sees them: the built VST 2, VST 3 and CLAP
// modules (HQ on and HQ off), the processor in this process, and LSP Gate
// Stereo's VST 2 module (Debian 12 has no CLAP build of LSP's plug-ins), all
// on the same recorded material in stereo, 512-sample blocks. Only the
// plug-ins' processing calls (processReplacing, process, processBlock) are
// timed. Then each one gets a hit followed by a minute of
// silence: what a silent block costs right after the hit, and at rest.
//
// The contestants take turns: every round runs each of them over the same
// stretch of material, in an order that rotates from round to round, so that
// a machine busy with other work slows them alike. Reported are the median
// real-time factor of each and, per contestant, the median over the rounds of
// its factor divided by LSP Gate Stereo's factor in the same round.
//
// Usage: quillanthorpe_host_benchmark MATERIAL.wav [--rounds N] [--seconds S]
//                                     [--lsp PATH] [--block N]

#include "Material.h"

#include <ClapHost.h>
#include <PluginProcessor.h>
#include <Vst2Host.h>
#include <Vst3Host.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr const char* defaultLspModule = "/usr/lib/vst/lsp-plugins/gate-stereo.so";

struct Settings
{
    std::string materialPath;
    std::string lspPath = defaultLspModule;
    int rounds = 21;
    double seconds = 20.0;
    int blockSize = 512;
};

// One plug-in instance behind one processing call.
class Contestant
{
public:
    explicit Contestant (std::string contestantName) : name (std::move (contestantName)) {}
    virtual ~Contestant() = default;

    /** Processes one block of two channels from in to out; only this is timed. */
    virtual void process (float** in, float** out, int numSamples) = 0;

    const std::string name;
    std::vector<double> factors; // real-time factor per round
    float outputPeak = 0.0f;     // shows that the plug-in did produce sound
};

int parameterIndex (Parameters::Index index) { return (int) Parameters::indexOf (index); }

// A second of the material as a host plays it before the timed rounds, with
// the HQ setting made as a host makes it (the scenario's parameter change).
HostTest::Scenario hqScenario (bool hq)
{
    return { hq ? "HQ on" : "HQ off", { { 0, parameterIndex (Parameters::Index::hq), hq ? 1.0f : 0.0f } } };
}

HostTest::StereoSignal warmUpSignal (const Bench::Material& material, std::vector<int>& blocks, int blockSize)
{
    const auto length = std::min (material.size(), (std::size_t) material.sampleRate);
    HostTest::StereoSignal signal;
    signal.left.assign (material.left.begin(), material.left.begin() + (std::ptrdiff_t) length);
    signal.right.assign (material.right.begin(), material.right.begin() + (std::ptrdiff_t) length);
    blocks.assign (length / (std::size_t) blockSize, blockSize);
    signal.left.resize (blocks.size() * (std::size_t) blockSize);
    signal.right.resize (blocks.size() * (std::size_t) blockSize);
    return signal;
}

class Vst2Contestant : public Contestant
{
public:
    // Quillanthorpe's module, with the HQ setting made through setParameter.
    Vst2Contestant (std::string n, bool hq, const Bench::Material& material, int blockSize)
        : Contestant (std::move (n)), effect (std::make_unique<Vst2::Effect>())
    {
        std::vector<int> blocks;
        effect->process (hqScenario (hq), warmUpSignal (material, blocks, blockSize), blocks);
    }

    // Any other module, with its default settings.
    Vst2Contestant (std::string n, const HostTest::LoadedModule& module)
        : Contestant (std::move (n)), effect (std::make_unique<Vst2::Effect> (module))
    {
        if ((*effect)->numInputs != 2 || (*effect)->numOutputs != 2)
            throw std::runtime_error (name + " is not a stereo effect");

        effect->startPlayback();
    }

    void process (float** in, float** out, int numSamples) override
    {
        (*effect)->processReplacing (&**effect, in, out, numSamples);
    }

private:
    std::unique_ptr<Vst2::Effect> effect;
};

class Vst3Contestant : public Contestant
{
public:
    Vst3Contestant (std::string n, bool hq, const Bench::Material& material, int blockSize) : Contestant (std::move (n))
    {
        std::vector<int> blocks;
        instance.process (hqScenario (hq), warmUpSignal (material, blocks, blockSize), blocks);
    }

    void process (float** in, float** out, int numSamples) override
    {
        instance.processBlock (in, out, numSamples, nullptr);
    }

private:
    Vst3::Instance instance;
};

class ClapContestant : public Contestant
{
public:
    ClapContestant (std::string n, bool hq, const Bench::Material& material, int blockSize) : Contestant (std::move (n))
    {
        std::vector<int> blocks;
        const auto signal = warmUpSignal (material, blocks, blockSize);
        plugin.flush ({ { 0, (clap_id) parameterIndex (Parameters::Index::hq), hq ? 1.0 : 0.0 } });
        plugin.activate ((std::uint32_t) blockSize);
        plugin.process (signal, blocks, {});
    }

    void process (float** in, float** out, int numSamples) override
    {
        plugin.processBlock (in, out, (std::uint32_t) numSamples, noEvents);
    }

private:
    Clap::Plugin plugin;
    const Clap::EventLists noEvents;
};

class InProcessContestant : public Contestant
{
public:
    InProcessContestant (std::string n, bool hq, double sampleRate, int blockSize) : Contestant (std::move (n))
    {
        processor.getParameters()[parameterIndex (Parameters::Index::hq)]->setValue (hq ? 1.0f : 0.0f);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    // processBlock works in place; the input is copied into the output first,
    // outside the timed call, as a host's in-place buffer would hold it.
    void prepare (float** in, float** out, int numSamples)
    {
        for (int c = 0; c < 2; ++c)
            std::memcpy (out[c], in[c], (std::size_t) numSamples * sizeof (float));
    }

    void process (float**, float** out, int numSamples) override
    {
        juce::AudioBuffer<float> buffer (out, 2, numSamples);
        processor.processBlock (buffer, midi);
    }

private:
    QuillanthorpeAudioProcessor processor;
    juce::MidiBuffer midi;
};

// One block of two channels as a host hands it over: the input the host
// fills in, the output the plug-in writes.
struct HostBlock
{
    explicit HostBlock (int blockSize)
        : size (blockSize), inL ((std::size_t) size), inR ((std::size_t) size), outL ((std::size_t) size),
          outR ((std::size_t) size)
    {
    }

    // Runs the contestant on the input; returns the time of its processing call alone.
    Clock::duration play (Contestant& contestant)
    {
        float* in[] { inL.data(), inR.data() };
        float* out[] { outL.data(), outR.data() };

        if (auto* inProcess = dynamic_cast<InProcessContestant*> (&contestant))
            inProcess->prepare (in, out, size);

        const auto start = Clock::now();
        contestant.process (in, out, size);
        return Clock::now() - start;
    }

    int size;
    std::vector<float> inL, inR, outL, outR;
};

// Runs `seconds` of the material (from its start, wrapping) through one
// contestant; returns the real-time factor of its processing calls.
double runRound (Contestant& contestant, const Bench::Material& material, double seconds, int blockSize)
{
    HostBlock block (blockSize);
    const auto total = (std::size_t) (seconds * material.sampleRate);
    std::size_t position = 0;
    Clock::duration busy {};

    for (std::size_t done = 0; done < total; done += (std::size_t) blockSize)
    {
        // The host's input for this block, fresh each time: a plug-in that
        // writes to its inputs cannot change what the next one reads.
        for (int i = 0; i < blockSize; ++i)
        {
            block.inL[(std::size_t) i] = material.left[position];
            block.inR[(std::size_t) i] = material.right[position];

            if (++position == material.size())
                position = 0;
        }

        busy += block.play (contestant);

        for (const auto* channel : { &block.outL, &block.outR })
            for (auto sample : *channel)
                contestant.outputPeak = std::max (contestant.outputPeak, std::abs (sample));
    }

    const auto processed =
        (double) ((total + (std::size_t) blockSize - 1) / (std::size_t) blockSize * (std::size_t) blockSize);
    return processed / material.sampleRate / std::chrono::duration<double> (busy).count();
}

// Microseconds per silent block after a hit: averaged over the second of
// silence right after it (while a plug-in's tails pass and its gates close),
// and over a second once a minute of silence has passed (at rest).
struct SilenceCost
{
    std::vector<double> afterHit, atRest;
};

void runSilence (Contestant& contestant, const Bench::Material& material, int blockSize, SilenceCost& cost)
{
    HostBlock block (blockSize);
    const auto blocksPerSecond = (int) (material.sampleRate / blockSize);

    // The loudest block of the material's first second: the hit.
    std::size_t hitStart = 0;
    float loudest = -1.0f;
    for (std::size_t start = 0;
         start + (std::size_t) blockSize <= std::min (material.size(), (std::size_t) material.sampleRate);
         start += (std::size_t) blockSize)
    {
        float peak = 0.0f;
        for (auto i = start; i < start + (std::size_t) blockSize; ++i)
            peak = std::max ({ peak, std::abs (material.left[i]), std::abs (material.right[i]) });

        if (peak > loudest)
        {
            loudest = peak;
            hitStart = start;
        }
    }

    const auto play = [&] (bool hit)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            block.inL[(std::size_t) i] = hit ? material.left[hitStart + (std::size_t) i] : 0.0f;
            block.inR[(std::size_t) i] = hit ? material.right[hitStart + (std::size_t) i] : 0.0f;
        }

        return block.play (contestant);
    };

    const auto secondOfSilence = [&]
    {
        Clock::duration busy {};
        for (int b = 0; b < blocksPerSecond; ++b)
            busy += play (false);
        return std::chrono::duration<double, std::micro> (busy).count() / blocksPerSecond;
    };

    play (true);
    cost.afterHit.push_back (secondOfSilence());

    for (int b = 0; b < 59 * blocksPerSecond; ++b)
        play (false);

    cost.atRest.push_back (secondOfSilence());
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

std::string loadAverage()
{
    std::ifstream file ("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

Settings parseArguments (int argc, char** argv)
{
    Settings settings;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const auto value = [&]
        {
            if (i + 1 >= argc)
                throw std::runtime_error (argument + " needs a value");

            return std::string (argv[++i]);
        };

        if (argument == "--rounds")
            settings.rounds = std::max (1, std::stoi (value()));
        else if (argument == "--seconds")
            settings.seconds = std::max (0.1, std::stod (value()));
        else if (argument == "--block")
            settings.blockSize = std::clamp (std::stoi (value()), 1, HostTest::maxBlockSize);
        else if (argument == "--lsp")
            settings.lspPath = value();
        else if (settings.materialPath.empty() && argument.rfind ("--", 0) != 0)
            settings.materialPath = argument;
        else
            throw std::runtime_error ("unknown argument " + argument);
    }

    if (settings.materialPath.empty())
        throw std::runtime_error (
            "usage: quillanthorpe_host_benchmark MATERIAL.wav [--rounds N] [--seconds S] [--block N] [--lsp PATH]");

    return settings;
}
} // namespace

int main (int argc, char** argv)
{
    try
    {
        const auto settings = parseArguments (argc, argv);
        juce::ScopedJuceInitialiser_GUI juce;
        const auto material = Bench::readMaterial (settings.materialPath);

        // The modules are built for, and the host code prepares them at, this rate.
        if (material.sampleRate != HostTest::sampleRate)
            throw std::runtime_error ("the material must be at 44.1 kHz");

        const HostTest::LoadedModule lspModule (settings.lspPath);
        const auto block = settings.blockSize;

        std::vector<std::unique_ptr<Contestant>> contestants;
        contestants.push_back (std::make_unique<Vst2Contestant> ("LSP Gate Stereo (VST 2)", lspModule));
        contestants.push_back (std::make_unique<Vst2Contestant> ("Quillanthorpe VST 2, HQ on", true, material, block));
        contestants.push_back (
            std::make_unique<Vst2Contestant> ("Quillanthorpe VST 2, HQ off", false, material, block));
        contestants.push_back (std::make_unique<Vst3Contestant> ("Quillanthorpe VST 3, HQ on", true, material, block));
        contestants.push_back (
            std::make_unique<Vst3Contestant> ("Quillanthorpe VST 3, HQ off", false, material, block));
        contestants.push_back (std::make_unique<ClapContestant> ("Quillanthorpe CLAP, HQ on", true, material, block));
        contestants.push_back (std::make_unique<ClapContestant> ("Quillanthorpe CLAP, HQ off", false, material, block));
        contestants.push_back (std::make_unique<InProcessContestant> ("Quillanthorpe in process, HQ on", true,
                                                                      material.sampleRate, block));
        contestants.push_back (std::make_unique<InProcessContestant> ("Quillanthorpe in process, HQ off", false,
                                                                      material.sampleRate, block));

        std::printf ("material %s: %.2f s, stereo, %.0f Hz; %d-sample blocks; %d rounds of %.1f s each\n",
                     settings.materialPath.c_str(), material.seconds(), material.sampleRate, block, settings.rounds,
                     settings.seconds);
        std::printf ("load average before: %s\n", loadAverage().c_str());

        const auto numContestants = contestants.size();

        for (int round = 0; round < settings.rounds; ++round)
            for (std::size_t k = 0; k < numContestants; ++k)
            {
                auto& contestant = *contestants[(k + (std::size_t) round) % numContestants];
                contestant.factors.push_back (runRound (contestant, material, settings.seconds, block));
            }

        std::printf ("load average after:  %s\n\n", loadAverage().c_str());
        std::printf ("%-36s %14s %10s %10s %14s %12s\n", "", "real time (x)", "min", "max", "ratio to LSP",
                     "output peak");

        const auto& lsp = *contestants.front();

        for (const auto& contestant : contestants)
        {
            std::vector<double> ratios;

            for (std::size_t r = 0; r < contestant->factors.size(); ++r)
                ratios.push_back (contestant->factors[r] / lsp.factors[r]);

            const auto [low, high] = std::minmax_element (contestant->factors.begin(), contestant->factors.end());
            std::printf ("%-36s %14.0f %10.0f %10.0f %14.2f %12.3f\n", contestant->name.c_str(),
                         median (contestant->factors), *low, *high, median (ratios), (double) contestant->outputPeak);
        }

        std::printf ("\nreal time: median over the rounds; ratio: median over the rounds of the factor\n"
                     "divided by LSP Gate Stereo's factor in the same round.\n");

        // Silence after a hit, five times each, in turns.
        std::vector<SilenceCost> silence (numContestants);

        for (int round = 0; round < 5; ++round)
            for (std::size_t k = 0; k < numContestants; ++k)
            {
                const auto c = (k + (std::size_t) round) % numContestants;
                runSilence (*contestants[c], material, block, silence[c]);
            }

        std::printf ("\n%-36s %22s %22s\n", "silence after a hit, us per block", "its first second", "after a minute");

        for (std::size_t k = 0; k < numContestants; ++k)
            std::printf ("%-36s %22.3f %22.3f\n", contestants[k]->name.c_str(), median (silence[k].afterHit),
                         median (silence[k].atRest));

        std::printf ("\nmedians of five runs: one block of the material's loudest, then a minute of\n"
                     "silence, of which the first and the last second are timed.\n");
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "quillanthorpe_host_benchmark: %s\n", e.what());
        return 1;
    }
}
