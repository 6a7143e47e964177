// The web engine's C interface, which quillanthorpe.js wraps: the
// parameters and the factory presets, input files, jobs (analysis and
// render, a step at a time), the settings as preset files, and the live
// chain for playback. Pointers handed out are released by the matching
// *_destroy or *_close call. Text results stay valid until the next call
// that returns text.
#include "FactoryPresets.h"
#include "Job.h"
#include "LiveChain.h"
#include "Identity.h"
#include "Vst3PresetFile.h"

#include <emscripten/emscripten.h>

namespace
{
std::string& textResult()
{
    static std::string text;
    return text;
}

const char* keep (const juce::String& text)
{
    textResult() = text.toStdString();
    return textResult().c_str();
}

juce::String& lastError()
{
    static juce::String error;
    return error;
}

// The parameters set, as a host sets them, to the page's values (each in its
// own unit, in the table's order).
ParameterState parametersFrom (const float* plain)
{
    Parameters::Values values {};
    std::copy (plain, plain + values.size(), values.begin());
    return Web::parametersSetTo (values);
}

juce::var parametersDescription()
{
    juce::Array<juce::var> list;

    for (const auto& parameter : Parameters::all)
    {
        auto* p = new juce::DynamicObject();
        p->setProperty ("id", parameter.id);
        p->setProperty ("name", parameter.name);
        p->setProperty ("switch", parameter.isSwitch);
        p->setProperty ("minimum", (double) parameter.minimum);
        p->setProperty ("maximum", (double) parameter.maximum);
        p->setProperty ("default", (double) parameter.defaultValue);
        p->setProperty ("unit", parameter.unit);
        list.add (juce::var (p));
    }

    return list;
}

juce::var presetsDescription()
{
    juce::Array<juce::var> list;

    for (const auto& preset : FactoryPresets::all())
    {
        auto* p = new juce::DynamicObject();
        p->setProperty ("name", preset.name);
        p->setProperty ("purpose", preset.purpose);
        juce::Array<juce::var> values;

        for (auto value : preset.values)
            values.add ((double) value);

        p->setProperty ("values", values);
        list.add (juce::var (p));
    }

    return list;
}

} // namespace

extern "C"
{
/** The plug-in's name, version, parameters and factory presets, as JSON. */
EMSCRIPTEN_KEEPALIVE const char* qt_describe()
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("name", Identity::name);
    root->setProperty ("vendor", Identity::vendor);
    root->setProperty ("version", Identity::version);
    root->setProperty ("parameters", parametersDescription());
    root->setProperty ("presets", presetsDescription());
    return keep (juce::JSON::toString (juce::var (root), true));
}

/** What a parameter holds once a host sets it to value (in its own unit). */
EMSCRIPTEN_KEEPALIVE float qt_host_value (int index, float value)
{
    return index >= 0 && index < (int) Parameters::all.size()
        ? Parameters::hostValue (Parameters::all[(size_t) index], value)
        : 0.0f;
}

/** The one line of the last failure. */
EMSCRIPTEN_KEEPALIVE const char* qt_last_error() { return keep (lastError()); }

EMSCRIPTEN_KEEPALIVE Web::InputFile* qt_file_open (int source, const char* name)
{
    auto file = Web::InputFile::open (source, juce::String::fromUTF8 (name), lastError());
    return file.release();
}

/** 0: sample rate, 1: channels, 2: frames, 3: bits per sample (0 for float
    and others), 4: 1 for float samples. */
EMSCRIPTEN_KEEPALIVE double qt_file_info (Web::InputFile* file, int what)
{
    const auto& input = *file->input;

    switch (what)
    {
        case 0: return input.getSampleRate();
        case 1: return input.getNumChannels();
        case 2: return (double) input.getLength();
        case 3: return input.getBitsPerSample();
        case 4: return input.isFloatingPoint() ? 1.0 : 0.0;
        default: return 0.0;
    }
}

/** Decodes frames from startFrame into destination, one channel after the
    other: the samples the renderer reads (for playback). Returns the frames
    decoded, or -1 (qt_last_error then says why). */
EMSCRIPTEN_KEEPALIVE int qt_file_decode (Web::InputFile* file, double startFrame, int frames, float* destination)
{
    auto& input = *file->input;

    if (! input.seek ((juce::int64) startFrame))
    {
        lastError() = "input " + file->name + " cannot be read from frame " + juce::String ((juce::int64) startFrame);
        return -1;
    }

    std::vector<float*> channels;

    for (int c = 0; c < input.getNumChannels(); ++c)
        channels.push_back (destination + (size_t) c * (size_t) frames);

    juce::AudioBuffer<float> buffer (channels.data(), input.getNumChannels(), frames);
    juce::String error;
    const auto got = input.read (buffer, frames, error);

    if (got < 0)
        lastError() = "input " + file->name + " " + error;

    return got;
}

EMSCRIPTEN_KEEPALIVE void qt_file_close (Web::InputFile* file) { delete file; }

/** A job over the file from its start (flags: 1 analyse, 2 automatic
    threshold), with the nine values given in their own units. */
EMSCRIPTEN_KEEPALIVE Web::Job* qt_job_create (Web::InputFile* file, const float* values, int blockSize, int flags)
{
    if (! file->input->rewind())
    {
        lastError() = "input " + file->name + " cannot be read again from its start";
        return nullptr;
    }

    return new Web::Job (*file, parametersFrom (values), blockSize, flags);
}

EMSCRIPTEN_KEEPALIVE void qt_job_add_output (Web::Job* job, int which, int sink, const char* fileName, int asFloat)
{
    job->addOutput ((Web::Job::Which) which, sink, juce::String::fromUTF8 (fileName), asFloat != 0);
}

/** Up to maxFrames frames of work: the share done, 1 at the end, -1 on a
    failure (qt_last_error then says it). */
EMSCRIPTEN_KEEPALIVE double qt_job_step (Web::Job* job, int maxFrames)
{
    const auto result = job->step (maxFrames);

    if (result < 0.0)
        lastError() = job->getError();

    return result;
}

EMSCRIPTEN_KEEPALIVE const char* qt_job_report (Web::Job* job) { return keep (job->reportJson()); }

EMSCRIPTEN_KEEPALIVE const char* qt_job_report_text (Web::Job* job) { return keep (job->reportText()); }

EMSCRIPTEN_KEEPALIVE void qt_job_keep_overview (Web::Job* job, int bucketFrames) { job->keepOverview (bucketFrames); }

/** The overview's minima or maxima of the input (0), the Pops (1) or the
    Ghosts (2); qt_job_overview_size buckets. */
EMSCRIPTEN_KEEPALIVE const float* qt_job_overview (Web::Job* job, int which, int maxima)
{
    return job->getOverview (which, maxima != 0).data();
}

EMSCRIPTEN_KEEPALIVE int qt_job_overview_size (Web::Job* job) { return (int) job->getOverview (0, false).size(); }

EMSCRIPTEN_KEEPALIVE float qt_job_threshold (Web::Job* job) { return job->getThresholdDb(); }

EMSCRIPTEN_KEEPALIVE void qt_job_destroy (Web::Job* job) { delete job; }

/** The settings as a preset file, into a sink: kind 0 the plug-in's state
    chunk (the renderer's --save-preset), 1 a VST 3 preset file. Returns the
    bytes written, or -1. */
EMSCRIPTEN_KEEPALIVE int qt_preset_write (const float* values, int kind, int sink)
{
    const auto chunk = parametersFrom (values).save();
    const auto bytes = kind == 1 ? Vst3PresetFile::write (chunk) : chunk;
    const auto size = (int) bytes.getSize();
    return quillanthorpe_sink_write (sink, 0.0, bytes.getData(), size) == size ? size : -1;
}

EMSCRIPTEN_KEEPALIVE Web::LiveChain* qt_live_create (double sampleRate, int numChannels, int maxBlockSize)
{
    return new Web::LiveChain (sampleRate, numChannels, maxBlockSize);
}

EMSCRIPTEN_KEEPALIVE void qt_live_set (Web::LiveChain* live, int index, float value)
{
    live->set ((size_t) index, value);
}
EMSCRIPTEN_KEEPALIVE void qt_live_listen (Web::LiveChain* live, int which) { live->listenTo (which); }
EMSCRIPTEN_KEEPALIVE float* qt_live_input (Web::LiveChain* live, int channel) { return live->input (channel); }
EMSCRIPTEN_KEEPALIVE const float* qt_live_output (Web::LiveChain* live, int channel) { return live->output (channel); }
EMSCRIPTEN_KEEPALIVE void qt_live_process (Web::LiveChain* live, int numSamples) { live->process (numSamples); }
EMSCRIPTEN_KEEPALIVE void qt_live_reset (Web::LiveChain* live) { live->reset(); }
EMSCRIPTEN_KEEPALIVE float qt_live_key_db (Web::LiveChain* live) { return live->keyLevelDb(); }
EMSCRIPTEN_KEEPALIVE int qt_live_gate_open (Web::LiveChain* live) { return live->gateIsOpen() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void qt_live_destroy (Web::LiveChain* live) { delete live; }
}
