/*
 * Turns the figures of a finished render into the text the user sees. The helpers each build one
 * line or part of one and print nothing; reportRender() decides which of them apply and does the
 * printing. Values that cannot be put as a number, such as the level of silence, get a wording of
 * their own.
 */
#include "Summary.h"

#include "cli/Messages.h"
#include "analysis/Report.h"
#include "analysis/maths/Maths.h"

#include <cmath>

namespace Render
{
namespace
{
juce::String decibelsText (double peak)
{
    // A peak of 0.5 reads -6.0 dBFS. Zero has no logarithm, and NaN fails the comparison as well,
    // so both read -inf.
    return peak > 0.0 ? juce::String (20.0 * Maths::log10 (peak), 1) + " dBFS" : juce::String ("-inf dBFS");
}

juce::String autoThresholdLine (const Analysis::LevelAnalysis& analysis, const RenderResult& result)
{
    // The window is the gap between the loudest ghost note and the softest hit: from -42 to -30
    // dBFS it is 12.0 dB wide.
    const auto& split = analysis.split;
    const auto wrong = Analysis::countMisclassified (analysis, result.verdicts);
    juce::String line;
    line << "threshold auto: " << juce::String (result.thresholdDb, 1) << " dB, in the "
         << juce::String (split.windowHighDb - split.windowLowDb, 1) << " dB window between the key peaks of "
         << split.ghosts.count << " ghost notes (up to " << juce::String (split.windowLowDb, 1) << " dBFS) and "
         << split.hits.count << " hits (from " << juce::String (split.windowHighDb, 1) << " dBFS); the gate "
         << (wrong == 0 ? juce::String ("splits every hit as grouped")
                        : "misclassifies " + juce::String (wrong) + " of them");
    return line;
}

juce::String energyText (double pops, double ghosts)
{
    const auto total = pops + ghosts;

    // Shares of the sum: 3 and 1 give 75.0 % and 25.0 %. A zero sum would divide by zero, and an
    // infinite or NaN one has no shares.
    if (total > 0.0 && std::isfinite (total))
        return "energy Pops " + juce::String (100.0 * pops / total, 1) + " %, Ghosts "
            + juce::String (100.0 * ghosts / total, 1) + " %";

    return juce::String ("energy Pops -, Ghosts - (") + (std::isfinite (total) ? "silent" : "not finite") + ")";
}

juce::String summaryLine (const RenderJob& job, const RenderResult& result)
{
    const auto seconds = (double) result.frames / result.sampleRate;
    juce::String line;
    line << job.input.getFileName() << ": " << juce::String (seconds, 2) << " s, " << result.numChannels << " ch, "
         << juce::String (result.sampleRate, 0) << " Hz | peak in " << decibelsText (result.inputPeak) << ", out "
         << decibelsText (result.outputPeak) << " | " << energyText (result.popsEnergy, result.ghostsEnergy);

    // Ten seconds of audio rendered in half a second read 20.0x; without a measurable time the
    // part is left out.
    if (result.elapsedSeconds > 0.0 && seconds > 0.0)
        line << " | " << juce::String (seconds / result.elapsedSeconds, 1) << "x real time";

    return line;
}
} // namespace

void reportRender (const RenderJob& job, const RenderPlan& plan, const RenderResult& result)
{
    if (result.endsEarly)
        printWarning ("input " + job.input.getFullPathName() + " ends early: its header claims "
                      + juce::String (result.claimedFrames) + " frames, it holds " + juce::String (result.frames)
                      + "; rendered those");

    if (job.quiet)
        return;

    // The report takes the place of both lines below, also when the threshold was chosen
    // automatically.
    if (job.analyse)
    {
        printOutput (
            Analysis::analysisReport (job.input.getFileName(), plan.analysis, result.verdicts, result.thresholdDb));
        return;
    }

    if (job.autoThreshold)
        printOutput (autoThresholdLine (plan.analysis, result) + "\n");

    printOutput (summaryLine (job, result) + "\n");
}
} // namespace Render
