#include "Render.h"

#include "analysis/Report.h"
#include "io/AudioOutput.h"
#include "io/Destination.h"
#include "plot/Plot.h"
#include "processor/Preset.h"
#include "cli/Progress.h"
#include "processor/Settings.h"
#include "processor/Stems.h"
#include "system/System.h"

#include <cmath>
#include <iostream>
#include <optional>

namespace Render
{
namespace
{
juce::File resolve (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String decibelsText (double peak)
{
    return peak > 0.0 ? juce::String (20.0 * std::log10 (peak), 1) + " dBFS" : juce::String ("-inf dBFS");
}

// Fails unless every entry of a list of targets names a different file.
juce::String findDuplicate (const juce::Array<juce::File>& targets)
{
    for (int i = 0; i < targets.size(); ++i)
        for (int j = i + 1; j < targets.size(); ++j)
            if (targets[i] == targets[j])
                return "two outputs would both be written to " + targets[i].getFullPathName();

    return {};
}

juce::MemoryBlock loadPreset (const Options& options, juce::String& error)
{
    if (options.presetFile.isEmpty())
        return {};

    QuillanthorpeAudioProcessor probe;
    return readPreset (resolve (options.presetFile), probe.getStrippedName() + "Settings", error);
}

bool savePreset (const Options& options, QuillanthorpeAudioProcessor& processor, juce::String& error)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return writeFileAtomically (resolve (options.savePresetFile),
                                [&state] (juce::OutputStream& out) { return out.write (state.getData(), state.getSize()); },
                                error);
}
} // namespace

void printError (const juce::String& message)
{
    std::cerr << "quillanthorpe-render: error: " << message.toStdString() << std::endl;
}

void printWarning (const juce::String& message)
{
    std::cerr << "quillanthorpe-render: warning: " << message.toStdString() << std::endl;
}

int savePresetOnly (const Options& options)
{
    juce::String error;

    if (auto problem = checkDestination (resolve (options.savePresetFile), options.force); problem.isNotEmpty())
    {
        printError (problem);
        return failure;
    }

    const auto preset = loadPreset (options, error);

    if (error.isNotEmpty())
    {
        printError (error);
        return failure;
    }

    QuillanthorpeAudioProcessor processor;
    configureProcessor (processor, preset, options.parameters);

    if (! savePreset (options, processor, error))
    {
        printError (error);
        return failure;
    }

    if (! options.quiet)
        std::cout << "wrote " << resolve (options.savePresetFile).getFullPathName() << std::endl;

    return success;
}

int renderFile (const Options& options)
{
    juce::String error;
    const auto fail = [&error]
    {
        printError (error);
        return failure;
    };

    const auto inputFile = resolve (options.input);
    auto input = openAudioFile (inputFile, error);

    if (input == nullptr)
        return fail();

    // Every destination is checked before anything is written.
    const auto outputFile = options.output.isNotEmpty() ? resolve (options.output) : juce::File();
    const auto stemsDir = options.stemsDir.isNotEmpty() ? resolve (options.stemsDir) : juce::File();
    const auto plotFile = options.plotFile.isNotEmpty() ? resolve (options.plotFile) : juce::File();
    const auto presetOut = options.savePresetFile.isNotEmpty() ? resolve (options.savePresetFile) : juce::File();
    const auto jsonFile = options.jsonFile.isNotEmpty() ? resolve (options.jsonFile) : juce::File();
    const bool withStems = stemsDir != juce::File();
    const bool createStemsDir = withStems && ! stemsDir.exists();

    if (withStems && stemsDir.existsAsFile())
    {
        error = "--stems needs a folder, but " + stemsDir.getFullPathName() + " is a file";
        return fail();
    }

    if (createStemsDir && ! stemsDir.getParentDirectory().isDirectory())
    {
        error = "cannot create the stems folder " + stemsDir.getFullPathName() + ": its parent folder does not exist";
        return fail();
    }

    juce::Array<juce::File> targets;

    if (outputFile != juce::File())
        targets.add (outputFile);

    if (withStems)
        for (auto name : { "pops.wav", "ghosts.wav", "mix.wav" })
            targets.add (stemsDir.getChildFile (name));

    if (plotFile != juce::File())
    {
        if (! plotFile.hasFileExtension ("png"))
        {
            error = "the plot is a PNG image: its name must end in .png, got " + plotFile.getFileName();
            return fail();
        }

        targets.add (plotFile);
    }

    if (presetOut != juce::File())
        targets.add (presetOut);

    if (jsonFile != juce::File())
        targets.add (jsonFile);

    if (error = findDuplicate (targets); error.isNotEmpty())
        return fail();

    for (const auto& target : targets)
    {
        // A stem in a folder about to be created cannot exist yet.
        if (createStemsDir && target.getParentDirectory() == stemsDir)
            continue;

        if (error = checkDestination (target, options.force, inputFile); error.isNotEmpty())
            return fail();
    }

    OutputFormat mainFormat, stemFormat;

    if (outputFile != juce::File())
        if (mainFormat = chooseOutputFormat (outputFile, *input, options.asFloat, error); mainFormat.format == 0)
            return fail();

    if (withStems)
        if (stemFormat = chooseOutputFormat (stemsDir.getChildFile ("mix.wav"), *input, options.asFloat, error); stemFormat.format == 0)
            return fail();

    const auto preset = loadPreset (options, error);

    if (error.isNotEmpty())
        return fail();

    const auto numChannels = input->getNumChannels();
    const auto sampleRate = input->getSampleRate();
    auto length = input->getLength();
    const auto blockSize = options.blockSize;
    const bool showProgress = ! options.quiet && System::errorOutputIsTerminal() && (double) length > 5.0 * sampleRate;

    // The level analysis reads the file once before the render, on the key the
    // render's gate will see; the render then checks each hit.
    const bool analysing = options.analyse || options.autoThreshold;
    auto parameters = options.parameters;
    LevelAnalysis analysis;

    if (analysing)
    {
        QuillanthorpeAudioProcessor probe;
        configureProcessor (probe, preset, parameters);
        const auto* hq = dynamic_cast<juce::AudioParameterBool*> (findParameter (probe, "hq"));
        const auto* trim = dynamic_cast<juce::AudioParameterFloat*> (findParameter (probe, "trimInput"));
        jassert (hq != nullptr && trim != nullptr);

        if (! analyseLevels (*input, blockSize, hq->get(), trim->get(), showProgress, analysis, error) || ! input->rewind())
        {
            error = "input " + inputFile.getFullPathName() + " " + (error.isNotEmpty() ? error : "cannot be read again");
            return fail();
        }

        // The real length, should the file end before its header says.
        length = analysis.length;

        if (analysis.split.thresholdDb.has_value())
            parameters.threshold = (float) *analysis.split.thresholdDb;
        else if (options.autoThreshold)
        {
            error = "--threshold auto: no threshold suggested for " + inputFile.getFileName() + ": " + analysis.split.reason;
            return fail();
        }
    }

    // The Pops and Ghosts stems also feed the plot, the summary's energy shares
    // and the gate's verdict on each hit.
    const bool needStems = withStems || plotFile != juce::File() || ! options.quiet || analysing;
    StemProcessors processors (preset, parameters, needStems);
    GateVerdicts verdicts (analysis.hits);

    processors.prepare (sampleRate, blockSize, numChannels);

    // Open the outputs (temporary files beside their destinations).
    if (createStemsDir && ! stemsDir.createDirectory())
    {
        error = "cannot create the stems folder " + stemsDir.getFullPathName();
        return fail();
    }

    // Declared before the outputs: their temporary files go first.
    std::optional<Cleanup::CreatedFolder> createdFolder;

    if (createStemsDir)
        createdFolder.emplace (stemsDir);

    std::unique_ptr<AudioOutput> mainOutput;
    std::array<std::unique_ptr<AudioOutput>, 3> stemOutputs;

    if (outputFile != juce::File())
    {
        mainOutput = std::make_unique<AudioOutput> (outputFile, mainFormat, sampleRate, numChannels);

        if (! mainOutput->open (error))
            return fail();
    }

    if (withStems)
    {
        const char* names[] = { "mix.wav", "pops.wav", "ghosts.wav" };

        for (size_t i = 0; i < 3; ++i)
        {
            stemOutputs[i] = std::make_unique<AudioOutput> (stemsDir.getChildFile (names[i]), stemFormat, sampleRate, numChannels);

            if (! stemOutputs[i]->open (error))
                return fail();
        }
    }

    std::unique_ptr<WaveformPlot> plot;

    if (plotFile != juce::File())
        plot = std::make_unique<WaveformPlot> (options.plotWidth, options.plotHeight, length, sampleRate);

    // The render itself, block by block.
    juce::AudioBuffer<float> block (numChannels, blockSize);
    double inputPeak = 0.0, outputPeak = 0.0, popsEnergy = 0.0, ghostsEnergy = 0.0;
    ProgressBar progress (showProgress, options.analyse ? "checking" : "rendering");
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (;;)
    {
        const auto numSamples = input->read (block, blockSize, error);

        if (numSamples < 0)
        {
            error = "input " + inputFile.getFullPathName() + " " + error;
            return fail();
        }

        if (numSamples == 0)
            break;

        processors.process (block, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            inputPeak = juce::jmax (inputPeak, (double) block.getMagnitude (channel, 0, numSamples));
            outputPeak = juce::jmax (outputPeak, (double) processors.getMix().getMagnitude (channel, 0, numSamples));

            if (processors.hasStems())
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    popsEnergy += juce::square ((double) processors.getPops().getSample (channel, i));
                    ghostsEnergy += juce::square ((double) processors.getGhosts().getSample (channel, i));
                }
            }
        }

        if (mainOutput != nullptr && ! mainOutput->write (processors.getMix(), numSamples))
        {
            error = "cannot write " + outputFile.getFullPathName();
            return fail();
        }

        if (withStems)
        {
            if (! stemOutputs[0]->write (processors.getMix(), numSamples)
                || ! stemOutputs[1]->write (processors.getPops(), numSamples)
                || ! stemOutputs[2]->write (processors.getGhosts(), numSamples))
            {
                error = "cannot write the stems in " + stemsDir.getFullPathName();
                return fail();
            }
        }

        if (plot != nullptr)
            plot->add (block, processors.getPops(), processors.getGhosts(), numSamples);

        if (analysing)
            verdicts.add (processors.getPops(), processors.getGhosts(), numSamples);

        progress.update (input->getPosition(), length);
    }

    // Only what the file really holds is rendered; a file that holds none of
    // what its header claims is refused.
    if (input->endsEarly() && input->getPosition() == 0)
    {
        error = "input " + inputFile.getFullPathName() + " holds none of the " + juce::String (input->getClaimedLength())
              + " frames its header claims (damaged or cut off after its header)";
        return fail();
    }

    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;

    // Everything rendered: the files move into place.
    auto& mixProcessor = processors.getMixProcessor();

    const auto thresholdUsed = getParameter (mixProcessor, "gateThr");

    if (plot != nullptr)
    {
        WaveformPlot::Labels labels;
        labels.title = inputFile.getFileName() + "   threshold " + juce::String (thresholdUsed, 1)
                     + (analysis.split.thresholdDb.has_value() ? " dB (suggested)" : " dB")
                     + ", release " + juce::String (getParameter (mixProcessor, "gateRel"), 1) + " ms";

        if (analysing)
            plot->setHits (plotMarks (analysis, verdicts));

        labels.thresholdDb = getParameter (mixProcessor, "gateThr");
        labels.inputTrimDb = getParameter (mixProcessor, "trimInput");
        const auto image = plot->render (labels);

        if (! writeFileAtomically (plotFile, [&image] (juce::OutputStream& out) { return juce::PNGImageFormat().writeImageToStream (image, out); }, error))
            return fail();
    }

    if (presetOut != juce::File() && ! savePreset (options, mixProcessor, error))
        return fail();

    if (jsonFile != juce::File())
    {
        const auto json = analysisJson (inputFile.getFileName(), analysis, verdicts, thresholdUsed);

        if (! writeFileAtomically (jsonFile, [&json] (juce::OutputStream& out) { return out.writeText (json, false, false, "\n"); }, error))
            return fail();
    }

    if (mainOutput != nullptr && ! mainOutput->commit (error))
        return fail();

    for (auto& output : stemOutputs)
        if (output != nullptr && ! output->commit (error))
            return fail();

    if (createdFolder.has_value())
        createdFolder->keep();

    if (input->endsEarly())
        printWarning ("input " + inputFile.getFullPathName() + " ends early: its header claims "
                      + juce::String (input->getClaimedLength()) + " frames, it holds "
                      + juce::String (input->getPosition()) + "; rendered those");

    if (options.analyse)
    {
        if (! options.quiet)
            std::cout << analysisReport (inputFile.getFileName(), analysis, verdicts, thresholdUsed).toStdString() << std::flush;

        return success;
    }

    if (options.autoThreshold && ! options.quiet)
    {
        const auto& split = analysis.split;
        const auto wrong = countMisclassified (analysis, verdicts);
        std::cout << "threshold auto: " << juce::String (thresholdUsed, 1).toStdString() << " dB, in the "
                  << juce::String (split.windowHighDb - split.windowLowDb, 1).toStdString() << " dB window between the key peaks of "
                  << split.ghosts.count << " ghost notes (up to " << juce::String (split.windowLowDb, 1).toStdString()
                  << " dBFS) and " << split.hits.count << " hits (from " << juce::String (split.windowHighDb, 1).toStdString()
                  << " dBFS); the gate " << (wrong == 0 ? juce::String ("splits every hit as grouped")
                                                        : "misclassifies " + juce::String (wrong) + " of them").toStdString()
                  << std::endl;
    }

    if (! options.quiet)
    {
        const auto seconds = (double) input->getPosition() / sampleRate;
        juce::String line;
        line << inputFile.getFileName() << ": " << juce::String (seconds, 2) << " s, " << numChannels << " ch, "
             << juce::String (sampleRate, 0) << " Hz | peak in " << decibelsText (inputPeak)
             << ", out " << decibelsText (outputPeak) << " | ";

        if (popsEnergy + ghostsEnergy > 0.0 && std::isfinite (popsEnergy + ghostsEnergy))
            line << "energy Pops " << juce::String (100.0 * popsEnergy / (popsEnergy + ghostsEnergy), 1)
                 << " %, Ghosts " << juce::String (100.0 * ghostsEnergy / (popsEnergy + ghostsEnergy), 1) << " %";
        else
            line << "energy Pops -, Ghosts - (" << (std::isfinite (popsEnergy + ghostsEnergy) ? "silent" : "not finite") << ")";

        if (elapsed > 0.0 && seconds > 0.0)
            line << " | " << juce::String (seconds / elapsed, 1) << "x real time";

        std::cout << line.toStdString() << std::endl;
    }

    return success;
}
} // namespace Render
