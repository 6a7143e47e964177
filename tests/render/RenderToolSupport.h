/*
 * Runs the built renderer as a child process and gives tests what they need to judge it: exit
 * code, printed text, written audio and the state of a folder. The fixture creates a fresh folder
 * before a test and deletes it afterwards; its run method starts the program inside that folder,
 * so tests can pass bare file names. Audio goes through one shared format manager, for writing
 * fixtures and for reading results back.
 */
#pragma once

// Helpers shared by the renderer's end-to-end tests: running the built
// program, reading and writing audio files, and a scratch folder per test.
#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <map>

namespace RenderTest
{
//==============================================================================
// Running the program.

struct RunResult
{
    // Stays -1 when the process could not be started, so a test that expects 0 fails in that case
    // too.
    int exitCode = -1;
    juce::String output; // standard output and standard error together
};

inline RunResult runTool (const juce::StringArray& arguments, const juce::File& workingDirectory,
                          const juce::String& program = QUILLANTHORPE_RENDER_PROGRAM)
{
    // Relative paths in the arguments are resolved against workingDirectory.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // The child inherits this process-wide setting, so it is switched before the start and
    // restored before returning. Calls must therefore not overlap on several threads.
    workingDirectory.setAsCurrentWorkingDirectory();

    juce::StringArray command { program };
    command.addArray (arguments);

    RunResult result;
    juce::ChildProcess process;

    if (process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        // Reads until the child closes its output, and only then waits for it to end. Waiting
        // first could block a child that has filled the pipe.
        result.output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        result.exitCode = (int) process.getExitCode();
    }

    previous.setAsCurrentWorkingDirectory();
    return result;
}

//==============================================================================
// Audio files.

inline juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;

    // Registering again on a later call would add the same formats twice.
    if (manager.getNumKnownFormats() == 0)
        manager.registerBasicFormats();

    return manager;
}

inline void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits)
{
    // FileOutputStream continues at the end of an existing file, so an old one has to go first.
    file.deleteFile();
    auto* format = formats().findFormatForFileExtension (file.getFileExtension());
    ASSERT_NE (format, nullptr);
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    // A successfully created writer owns the stream. Ownership is given up only after the null
    // check, so a failed creation still frees the stream here.
    stream.release();

    if (buffer.getNumSamples() > 0)
    {
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    }
}

struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
    int bits = 0;
    bool isFloat = false;
    // Tells a readable file with zero samples from one that could not be opened.
    bool valid = false;
};

inline AudioFile readAudio (const juce::File& file)
{
    AudioFile result;
    std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (file));

    if (reader == nullptr)
        return result;

    result.rate = reader->sampleRate;
    result.bits = (int) reader->bitsPerSample;
    result.isFloat = reader->usesFloatingPointData;
    result.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

    if (reader->lengthInSamples > 0)
        reader->read (&result.samples, 0, (int) reader->lengthInSamples, 0, true, true);

    result.valid = true;
    return result;
}

//==============================================================================
// A scratch folder per test, and a listing of it to prove nothing changed.

class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("render_test", "");
        ASSERT_TRUE (dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

    // Every file below dir (hidden ones too) with its content.
    std::map<juce::String, juce::MemoryBlock> snapshot() const
    {
        std::map<juce::String, juce::MemoryBlock> files;

        for (const auto& entry : juce::RangedDirectoryIterator (dir, true, "*", juce::File::findFilesAndDirectories))
        {
            juce::MemoryBlock content;

            if (entry.getFile().existsAsFile())
                entry.getFile().loadFileAsData (content);

            // Folders are entered with empty content, so a newly created empty folder also makes
            // two snapshots differ.
            files[entry.getFile().getRelativePathFrom (dir)] = content;
        }

        return files;
    }

    RunResult run (const juce::StringArray& arguments) const { return runTool (arguments, dir); }

    juce::File dir;
};

} // namespace RenderTest
