#pragma once

#include "Analysis.h"

namespace Analysis
{
/** The full report of --analyse: hits, histogram, groups, gap, suggestion
    and the gate's check at gateThresholdDb. */
juce::String analysisReport (const juce::String& fileName, const LevelAnalysis& analysis, const GateVerdicts& verdicts,
                             float gateThresholdDb);

/** The same as JSON. */
juce::String analysisJson (const juce::String& fileName, const LevelAnalysis& analysis, const GateVerdicts& verdicts,
                           float gateThresholdDb);
} // namespace Analysis
