/*
 * Runs a job over one audio file in small steps: an optional analysis pass that can change the
 * gate threshold, then an optional render pass that writes the outputs. Each call to step works in
 * the current phase and moves on when a read returns 0 frames; a failure in any phase is final.
 * The passes share one input and one block buffer, so the input is rewound between them. Outputs
 * and the overview have to be requested before the render starts, since the stem chain is set up
 * and the files are opened at that point.
 */
#include "Job.h"

#include "analysis/Report.h"

namespace Web
{
ParameterState parametersSetTo (const Parameters::Values& plain)
{
    ParameterState parameters;

    for (const auto& parameter : Parameters::all)
        parameters.set (parameter.index, plain[Parameters::indexOf (parameter.index)]);

    return parameters;
}

std::unique_ptr<InputFile> InputFile::open (int source, const juce::String& name, juce::String& error)
{
    auto file = std::make_unique<InputFile>();
    file->name = name;
    // On failure the reader leaves its reason in error, and the lines below put the file's name in
    // front of it.
    file->input = AudioFiles::AudioInput::open (std::make_unique<SourceStream> (source), error);

    if (file->input == nullptr)
    {
        error = "input " + name + " " + error;
        return {};
    }

    return file;
}

// An output as the renderer writes it, into a sink.
struct Job::Output
{
    Which which;
    SinkFile sink;
    juce::String name;
    AudioFiles::SampleWriter writer;
    SNDFILE* file = nullptr;

    Output (Which w, int sinkId, const juce::String& fileName, const AudioFiles::OutputFormat& format, double rate,
            int channels)
        : which (w), sink (sinkId), name (fileName), writer (format, rate, channels)
    {
    }

    // The destructor's body runs before the members are destroyed, so the sink still exists while
    // sf_close finishes the file.
    ~Output() { close(); }

    bool open (juce::String& why)
    {
        SF_INFO info;

        if (! writer.describe (info, name, why))
            return false;

        file = sink.open (info);

        if (file == nullptr)
        {
            // No handle exists after a failed open, so libsndfile is asked with a null one, which
            // gives the reason for that failure.
            why = "cannot write " + name + ": " + juce::String (sf_strerror (nullptr));
            return false;
        }

        AudioFiles::SampleWriter::prepare (file);
        return true;
    }

    // Reports a failure once: file is null afterwards, so a later call, such as the destructor's,
    // does nothing and returns true.
    bool close()
    {
        if (file == nullptr)
            return true;

        const auto status = sf_close (file);
        file = nullptr;
        return status == 0 && ! sink.failed();
    }
};

Job::Job (InputFile& f, const ParameterState& jobParameters, int size, int jobFlags)
    : file (f), parameters (jobParameters), blockSize (size), flags (jobFlags), block (f.input->getNumChannels(), size)
{
    const auto settings = ProcessingChain::Settings::fromParameterValues (parameters.values());

    if ((flags & (analyse | autoThreshold)) != 0)
    {
        analyser = std::make_unique<Analysis::LevelAnalyser> (file.input->getSampleRate(), file.input->getNumChannels(),
                                                              settings.hq, settings.trimInput, blockSize);
        analysisPass = true;
    }
    else
    {
        phase = Phase::rendering;
    }
}

Job::~Job() = default;

void Job::addOutput (Which which, int sink, const juce::String& fileName, bool asFloat)
{
    juce::String why;
    // juce::File expects an absolute path, hence the leading slash; the sound itself goes to the
    // sink.
    const auto format =
        AudioFiles::chooseOutputFormat (juce::File ("/" + fileName), *file.input,
                                        asFloat ? AudioFiles::Depth::float32 : AudioFiles::Depth::asInput, why);

    if (format.format == 0)
    {
        // Nothing is returned to the caller here; the failed phase makes the next step return -1
        // with this message.
        fail (why);
        return;
    }

    outputs.push_back (std::make_unique<Output> (which, sink, fileName, format, file.input->getSampleRate(),
                                                 file.input->getNumChannels()));
}

// Keeps the first message when failures follow one another, and returns false so that callers can
// fail and return in one statement.
bool Job::fail (const juce::String& message)
{
    if (phase != Phase::failed)
        error = message;

    phase = Phase::failed;
    return false;
}

double Job::step (int maxFrames)
{
    const auto work = [this, maxFrames]
    {
        switch (phase)
        {
            case Phase::analysing: return runAnalysis (maxFrames);
            case Phase::rendering: return runRender (maxFrames);
            case Phase::done: return true;
            case Phase::failed: return false;
        }

        return false;
    };

    if (! work())
        return -1.0;

    if (phase == Phase::done)
        return 1.0;

    // The frames of each pass the job makes, as the file's header tells them.
    const auto length = (double) juce::jmax ((juce::int64) 1, file.input->getLength());
    // With both passes over 1000 frames the total is 2000, so 1500 frames done gives 0.75.
    const auto total = (analysisPass ? length : 0.0) + (rendersAudio() ? length : 0.0);
    // The cap leaves 1 to mean that the job is done, even when the file holds more frames than its
    // header said.
    return juce::jmin (0.999, (double) done / total);
}

int Job::readBlock()
{
    const auto numSamples = file.input->read (block, blockSize, error);

    if (numSamples < 0)
        fail ("input " + file.name + " " + error);

    return numSamples;
}

bool Job::runAnalysis (int maxFrames)
{
    // The limit is checked between blocks, so a step can overshoot it: with blocks of 512 and
    // maxFrames 1000 it stops after 1024.
    for (int frames = 0; frames < maxFrames;)
    {
        const auto numSamples = readBlock();

        if (numSamples < 0)
            return false;

        if (numSamples == 0)
        {
            analysis = analyser->finish();
            analyser.reset();

            // The render runs at the suggested threshold, as a host would
            // have it once set there.
            const auto choice = Analysis::chooseThreshold (analysis, (flags & autoThreshold) != 0, file.name);

            if (choice.refusal.isNotEmpty())
                return fail (choice.refusal);

            // Must come before startRender, which builds the chain's settings from these
            // parameters.
            if (choice.thresholdDb.has_value())
                parameters.set (Parameters::Index::gateThr, *choice.thresholdDb);

            if (! file.input->rewind())
                return fail ("input " + file.name + " cannot be read again");

            return startRender();
        }

        analyser->process (block, numSamples);
        frames += numSamples;
        done += numSamples;
    }

    return true;
}

// An automatic threshold alone needs no render: the job is then done once the analysis has chosen
// it.
bool Job::rendersAudio() const noexcept { return ! outputs.empty() || (flags & analyse) != 0 || bucketFrames > 0; }

void Job::keepOverview (int frames)
{
    bucketFrames = juce::jmax (1, frames);
    // Rounds up so that a last, partly filled bucket counts: 1000 frames in buckets of 300 make 4.
    const auto buckets = (size_t) ((file.input->getLength() + bucketFrames - 1) / bucketFrames);

    // Buckets start at zero, so a minimum is never above 0 and a maximum never below it.
    for (size_t i = 0; i < overview.size(); ++i)
        overview[i].assign (buckets, 0.0f);
}

void Job::addToOverview (const juce::AudioBuffer<float>& input, int numSamples)
{
    const juce::AudioBuffer<float>* signals[] { &input, &processors->getPops(), &processors->getGhosts() };

    for (size_t s = 0; s < 3; ++s)
    {
        auto& minima = overview[2 * s];
        auto& maxima = overview[2 * s + 1];

        for (int channel = 0; channel < signals[s]->getNumChannels(); ++channel)
        {
            const auto* samples = signals[s]->getReadPointer (channel);

            for (int i = 0; i < numSamples; ++i)
            {
                // Here rendered still counts only the frames before this block: at 512, sample 100
                // is frame 612, which falls in bucket 2 when buckets hold 300 frames.
                const auto bucket = (size_t) ((rendered + i) / bucketFrames);

                // A file that holds more than its header said has no bucket for the rest.
                if (bucket >= minima.size())
                    break;

                minima[bucket] = juce::jmin (minima[bucket], samples[i]);
                maxima[bucket] = juce::jmax (maxima[bucket], samples[i]);
            }
        }
    }
}

// Reached from the end of the analysis, or from the first runRender when there was none. It reads
// no audio itself.
bool Job::startRender()
{
    if (! rendersAudio())
    {
        phase = Phase::done;
        return true;
    }

    // The stems are asked for only when something reads them: the gate verdicts, the overview, or
    // an output other than the mix.
    const bool withStems = (flags & analyse) != 0 || bucketFrames > 0
        || std::any_of (outputs.begin(), outputs.end(),
                        [] (const auto& o)
                        {
        return o->which != mix;
                           });
    processors =
        std::make_unique<StemChain> (ProcessingChain::Settings::fromParameterValues (parameters.values()), withStems);
    processors->prepare (file.input->getSampleRate(), blockSize, file.input->getNumChannels());

    if ((flags & analyse) != 0)
        verdicts = std::make_unique<Analysis::GateVerdicts> (analysis.hits);

    // Opening waits until here, so a refused analysis leaves every output unopened.
    for (auto& output : outputs)
        if (! output->open (error))
            return fail (error);

    phase = Phase::rendering;
    return true;
}

bool Job::runRender (int maxFrames)
{
    if (processors == nullptr && ! startRender())
        return false;

    // With nothing to render, startRender has already set the phase to done.
    if (phase != Phase::rendering)
        return true;

    for (int frames = 0; frames < maxFrames;)
    {
        const auto numSamples = readBlock();

        if (numSamples < 0)
            return false;

        if (numSamples == 0)
            return finishRender();

        processors->process (block, numSamples);

        for (auto& output : outputs)
        {
            const auto& samples = output->which == pops ? processors->getPops()
                : output->which == ghosts               ? processors->getGhosts()
                                                        : processors->getMix();

            if (! output->writer.write (output->file, samples, numSamples))
                return fail ("cannot write " + output->name);
        }

        if (verdicts != nullptr)
            verdicts->add (processors->getPops(), processors->getGhosts(), numSamples);

        if (bucketFrames > 0)
            addToOverview (block, numSamples);

        // Advances only after addToOverview, which takes it as the position of the block's first
        // frame.
        rendered += numSamples;

        frames += numSamples;
        done += numSamples;
    }

    return true;
}

bool Job::finishRender()
{
    auto& input = *file.input;

    // Only an input that gave no frames at all fails here; one that ends early after some audio
    // still finishes.
    if (input.endsEarly() && input.getPosition() == 0)
        return fail ("input " + file.name + " holds none of the " + juce::String (input.getClaimedLength())
                     + " frames its header claims (damaged or cut off after its header)");

    // Closed here and not left to the destructor, which would drop the result and hide a failed
    // last write.
    for (auto& output : outputs)
        if (! output->close())
            return fail ("cannot write " + output->name);

    phase = Phase::done;
    return true;
}

juce::String Job::reportText() const
{
    // Verdicts exist only with the analyse flag, so a job with just an automatic threshold gives
    // empty text, as does one that has not finished.
    if (verdicts == nullptr || phase != Phase::done)
        return {};

    return Analysis::analysisReport (file.name, analysis, *verdicts, parameters.reported (Parameters::Index::gateThr));
}

juce::String Job::reportJson() const
{
    if (verdicts == nullptr || phase != Phase::done)
        return {};

    // Line ends as the renderer's file has them.
    juce::MemoryOutputStream text;
    text.writeText (
        Analysis::analysisJson (file.name, analysis, *verdicts, parameters.reported (Parameters::Index::gateThr)),
        false, false, "\n");
    return text.toUTF8();
}
} // namespace Web
