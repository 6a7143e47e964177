// End-to-end tests of the renderer's level analysis (--analyse, --json,
// --threshold auto and the plot's hit marks): grooves with known notes are
// written here, the built program analyses them, and every hit it reports
// must be the note that was built, in the group and gate verdict it was built for.
#include "plot/PlotLayout.h"
#include "RenderToolSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace RenderTest;

//==============================================================================
// Synthesised grooves.

struct Note
{
    double time = 0.0;    // seconds
    float levelDb = 0.0f; // sample peak of the stroke (before trim)
    bool loud = false;    // built as a hit (Pop) rather than a ghost note
    bool kick = false;    // a low kick drum's stroke rather than a snare's
};

struct Groove
{
    std::vector<Note> notes;
    double rate = 44100.0;
    int channels = 2;
    double length = 0.0;          // seconds; 0: half a second after the last note
    float noiseFloorDb = -200.0f; // steady seeded noise under everything (hi-hat bleed)
    float otherSideDb = 0.0f;     // loud notes: channel 1 at this gain; ghosts: channel 0
    double otherSideDelayMs = 0.0;
};

// The stroke scaled so that its largest sample is exactly the given level.
std::vector<float> scaledToPeak (const std::vector<double>& stroke, float levelDb)
{
    double peak = 0.0;

    for (auto x : stroke)
        peak = juce::jmax (peak, std::abs (x));

    std::vector<float> result (stroke.size());
    const auto scale = std::pow (10.0, (double) levelDb / 20.0) / peak;

    for (size_t i = 0; i < stroke.size(); ++i)
        result[i] = (float) (stroke[i] * scale);

    return result;
}

// A snare-like stroke: a 1 ms rise, a 190 Hz body and noise, decaying with
// 25 ms; scaled so that its largest sample is exactly the given level.
std::vector<float> makeStroke (double rate, float levelDb, juce::Random& random)
{
    std::vector<double> stroke ((size_t) (0.2 * rate));

    for (size_t i = 0; i < stroke.size(); ++i)
    {
        const auto t = (double) i / rate;
        const auto envelope = juce::jmin (1.0, t / 0.001) * std::exp (-t / 0.025);
        stroke[i] =
            envelope * (0.5 * std::sin (6.283185307179586 * 190.0 * t) + 0.5 * (random.nextDouble() * 2.0 - 1.0));
    }

    return scaledToPeak (stroke, levelDb);
}

// A low kick drum: 45 Hz (gliding down from 67 Hz in its first
// milliseconds), a 2 ms rise and a 150 ms decay, so its tail is still 7 dB
// down 120 ms on; scaled so that its largest sample is the given level.
std::vector<float> makeKick (double rate, float levelDb)
{
    std::vector<double> stroke ((size_t) (0.8 * rate));

    for (size_t i = 0; i < stroke.size(); ++i)
    {
        const auto t = (double) i / rate;
        const auto phase = 6.283185307179586 * 45.0 * (t + 0.5 * 0.02 * (1.0 - std::exp (-t / 0.02)));
        stroke[i] = juce::jmin (1.0, t / 0.002) * std::exp (-t / 0.15) * std::sin (phase);
    }

    return scaledToPeak (stroke, levelDb);
}

juce::AudioBuffer<float> render (const Groove& groove)
{
    const auto seconds = groove.length > 0.0 ? groove.length : groove.notes.back().time + 0.5;
    juce::AudioBuffer<float> buffer (groove.channels, (int) (seconds * groove.rate));
    buffer.clear();
    juce::Random random (77);
    const auto delay = (int) std::lround (groove.otherSideDelayMs * 0.001 * groove.rate);
    const auto otherGain = std::pow (10.0f, groove.otherSideDb / 20.0f);

    for (const auto& note : groove.notes)
    {
        const auto stroke =
            note.kick ? makeKick (groove.rate, note.levelDb) : makeStroke (groove.rate, note.levelDb, random);
        const auto start = (int) std::lround (note.time * groove.rate);
        // Loud notes sit on channel 0 and ghosts on the last channel; the other
        // channels get them quieter and later.
        const auto home = note.loud ? 0 : groove.channels - 1;

        for (int channel = 0; channel < groove.channels; ++channel)
        {
            const auto offset = channel == home ? 0 : delay;
            const auto gain = channel == home ? 1.0f : otherGain;

            for (size_t i = 0; i < stroke.size() && start + offset + (int) i < buffer.getNumSamples(); ++i)
                buffer.addSample (channel, start + offset + (int) i, stroke[i] * gain);
        }
    }

    if (groove.noiseFloorDb > -200.0f)
    {
        const auto level = std::pow (10.0f, groove.noiseFloorDb / 20.0f);

        for (int channel = 0; channel < groove.channels; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.addSample (channel, i, level * (random.nextFloat() * 2.0f - 1.0f));
    }

    return buffer;
}

// Four bars at 100 bpm: hits on every beat, ghost notes on the sixteenths
// 2, 6, 7, 10, 14 and 15 of each bar, each level varied by up to +-0.5 dB.
std::vector<Note> basicGroove (float hitDb, float ghostDb)
{
    std::vector<Note> notes;
    juce::Random random (5);
    const auto sixteenth = 0.15;

    for (int bar = 0; bar < 4; ++bar)
    {
        for (int step = 0; step < 16; ++step)
        {
            const auto t = 0.1 + (bar * 16 + step) * sixteenth;
            const auto jitter = random.nextFloat() - 0.5f;

            if (step % 4 == 0)
                notes.push_back ({ t, hitDb + jitter, true });
            else if (step == 2 || step == 6 || step == 7 || step == 10 || step == 14 || step == 15)
                notes.push_back ({ t, ghostDb + jitter, false });
        }
    }

    return notes;
}

// A grace note 30 ms before every hit.
std::vector<Note> flams (std::vector<Note> notes, float graceDb)
{
    std::vector<Note> result;

    for (const auto& note : notes)
    {
        if (note.loud)
            result.push_back ({ note.time - 0.03, graceDb, false });

        result.push_back (note);
    }

    return result;
}

// Hits on the beats and, between them, a roll of four strokes 75 ms apart.
std::vector<Note> rolls (float hitDb, float rollDb)
{
    std::vector<Note> notes;

    for (int beat = 0; beat < 12; ++beat)
    {
        const auto t = 0.1 + beat * 0.6;
        notes.push_back ({ t, hitDb - 0.3f * (float) (beat % 3), true });

        for (int stroke = 0; stroke < 4; ++stroke)
            notes.push_back ({ t + 0.2 + stroke * 0.075, rollDb + 0.4f * (float) (stroke % 2), false });
    }

    return notes;
}

//==============================================================================
// The program's JSON report.

struct Report
{
    juce::var json;
    RunResult run;

    // Every note found: "notes", and "hits", the name of 1.0.0, the same list.
    const juce::Array<juce::var>& hits() const
    {
        EXPECT_EQ (juce::JSON::toString (json["notes"]), juce::JSON::toString (json["hits"]));
        return *json["notes"].getArray();
    }
};

// A note of a recorded groove as tools/material/groove.py lists it: the
// roles of everything played at that time.
struct Played
{
    double time = 0.0;
    bool hit = false, ghost = false;
    juce::StringArray instruments;
    bool found = false;
};

class RenderAnalysis : public RenderTool
{
protected:
    Report analyse (const juce::File& input, juce::StringArray extra = {})
    {
        Report report;
        const auto jsonFile = file (input.getFileNameWithoutExtension() + ".json");
        juce::StringArray arguments { input.getFullPathName(), "--analyse", "--json", jsonFile.getFullPathName(),
                                      "--force" };
        arguments.addArray (extra);
        report.run = run (arguments);
        report.json = juce::JSON::parse (jsonFile);
        return report;
    }

    // Writes recorded.wav with tools/material/groove.py and returns what it
    // played (empty, with a failure, when the script fails).
    std::vector<Played> recordedGroove (const juce::StringArray& options)
    {
        juce::StringArray command { "python3", QUILLANTHORPE_GROOVE_SCRIPT, file ("recorded.wav").getFullPathName(),
                                    "--hits", file ("recorded.tsv").getFullPathName() };
        command.addArray (options);
        juce::ChildProcess script;
        std::vector<Played> played;

        if (! script.start (command))
        {
            ADD_FAILURE() << "python3 does not start";
            return played;
        }

        const auto scriptOutput = script.readAllProcessOutput();
        script.waitForProcessToFinish (60000);

        if (script.getExitCode() != 0)
        {
            ADD_FAILURE() << scriptOutput << " (scripts/install-deps.sh installs python3 and hydrogen-drumkits)";
            return played;
        }

        juce::StringArray lines;
        lines.addLines (file ("recorded.tsv").loadFileAsString());

        for (const auto& line : lines)
        {
            if (line.startsWith ("#") || line.trim().isEmpty())
                continue;

            const auto fields = juce::StringArray::fromTokens (line, "\t", "");
            const auto time = fields[0].getDoubleValue();

            if (played.empty() || std::abs (played.back().time - time) > 1.0e-4)
            {
                Played note;
                note.time = time;
                played.push_back (note);
            }

            played.back().hit |= fields[4] == "hit";
            played.back().ghost |= fields[4] == "ghost";
            played.back().instruments.add (fields[1]);
        }

        return played;
    }

    // Every note the analysis reports is one that was played (within 5 ms),
    // in the group and gate verdict its role asks for: kicks and backbeats
    // are hits and Pops, snare ghost notes (and the hi-hat under them) ghost
    // notes and Ghosts. Every kick, backbeat and ghost note is found; the
    // hi-hat bleed alone need not be (Bleed::notANote: must not be).
    enum class Bleed
    {
        allowed,
        notANote
    };
    enum class Gate
    {
        asGrouped,
        unchecked
    };

    void expectFoundAsPlayed (const Report& report, std::vector<Played>& played, Bleed bleed = Bleed::allowed,
                              Gate gate = Gate::asGrouped)
    {
        for (const auto& hit : report.hits())
        {
            const auto time = (double) hit["time"];
            auto note = std::find_if (played.begin(), played.end(),
                                      [time] (const Played& p)
                                      {
                return std::abs (p.time - time) < 0.005;
            });
            ASSERT_NE (note, played.end()) << "a hit at " << time << " s where no note was played";
            note->found = true;
            EXPECT_EQ (hit["group"].toString(), note->hit ? "hit" : "ghost") << "at " << time << " s";
            EXPECT_TRUE (gate == Gate::unchecked || hit["gate"].toString() == (note->hit ? "pop" : "ghost"))
                << "at " << time << " s";
            EXPECT_TRUE (bleed == Bleed::allowed || note->hit || note->ghost)
                << "hi-hat bleed reported as a note at " << time << " s";
        }

        for (const auto& p : played)
        {
            if (p.hit || p.ghost)
            {
                EXPECT_TRUE (p.found) << "the note at " << p.time << " s was not found";
            }
        }
    }

    // --threshold auto refuses with one line naming the reason and writes
    // nothing, not even over an existing output with --force.
    void expectAutoRefused (const juce::String& input, const juce::String& reason)
    {
        file ("out.wav").replaceWithText ("keep");
        const auto before = snapshot();
        const auto refused = run ({ input, "out.wav", "--threshold", "auto", "--force", "--stems", "stems", "--plot",
                                    "plot.png", "--save-preset", "p.preset" });
        EXPECT_EQ (refused.exitCode, 1);
        EXPECT_EQ (refused.output.trim().indexOfChar ('\n'), -1) << refused.output;
        EXPECT_TRUE (refused.output.contains ("--threshold auto")) << refused.output;
        EXPECT_TRUE (refused.output.contains (reason)) << refused.output;
        EXPECT_EQ (snapshot(), before);
    }
};

//==============================================================================

TEST_F (RenderAnalysis, SynthesisedGroovesAreSplitExactlyAsBuilt)
{
    struct Case
    {
        const char* name;
        Groove groove;
        juce::StringArray options;
        float trimDb = 0.0f;
    };

    const auto groove = [] (std::vector<Note> notes, double rate = 44100.0, int channels = 2,
                            float noiseFloorDb = -200.0f, float otherSideDb = 0.0f, double otherSideDelayMs = 0.0)
    {
        Groove g;
        g.notes = std::move (notes);
        g.rate = rate;
        g.channels = channels;
        g.noiseFloorDb = noiseFloorDb;
        g.otherSideDb = otherSideDb;
        g.otherSideDelayMs = otherSideDelayMs;
        return g;
    };

    std::vector<Case> cases;
    cases.push_back ({ "ghosts 6 dB under", groove (basicGroove (-6.0f, -12.0f)), {}, 0.0f });
    cases.push_back ({ "ghosts 12 dB under", groove (basicGroove (-6.0f, -18.0f)), {}, 0.0f });
    cases.push_back ({ "ghosts 20 dB under", groove (basicGroove (-6.0f, -26.0f)), {}, 0.0f });
    cases.push_back ({ "ghosts 30 dB under", groove (basicGroove (-4.0f, -34.0f)), {}, 0.0f });
    cases.push_back ({ "ghosts 20 dB under, HQ off, block 64",
                       groove (basicGroove (-6.0f, -26.0f)),
                       { "--hq", "off", "--block", "64" },
                       0.0f });
    cases.push_back ({ "trim +6 dB", groove (basicGroove (-10.0f, -30.0f)), { "--trim", "6" }, 6.0f });
    cases.push_back (
        { "trim -12 dB, quiet material", groove (basicGroove (-30.0f, -50.0f)), { "--trim", "-12" }, -12.0f });
    cases.push_back ({ "flams", groove (flams (basicGroove (-6.0f, -26.0f), -20.0f)), {}, 0.0f });
    cases.push_back ({ "rolls", groove (rolls (-5.0f, -24.0f)), {}, 0.0f });
    cases.push_back (
        { "hi-hat bleed as a noise floor", groove (basicGroove (-6.0f, -26.0f), 44100.0, 2, -50.0f), {}, 0.0f });
    cases.push_back (
        { "stereo offsets", groove (basicGroove (-6.0f, -26.0f), 44100.0, 2, -200.0f, -9.0f, 0.7), {}, 0.0f });
    cases.push_back ({ "mono at 48 kHz", groove (basicGroove (-3.0f, -15.0f), 48000.0, 1), {}, 0.0f });
    cases.push_back (
        { "three channels at 96 kHz", groove (basicGroove (-8.0f, -28.0f), 96000.0, 3, -200.0f, -4.0f), {}, 0.0f });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = file ("groove.wav");
        writeAudio (input, render (c.groove), c.groove.rate, 24);
        const auto report = analyse (input, c.options);
        ASSERT_EQ (report.run.exitCode, 0) << report.run.output;
        ASSERT_TRUE (report.json.isObject()) << report.run.output;

        const auto& hits = report.hits();
        const auto& notes = c.groove.notes;
        ASSERT_EQ (hits.size(), (int) notes.size()) << report.run.output;

        double loudest = -200.0, quietest = 200.0;

        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto& hit = hits.getReference ((int) i);
            const auto expectedDb = (double) (notes[i].levelDb + c.trimDb);
            SCOPED_TRACE ("note at " + juce::String (notes[i].time, 3) + " s, " + juce::String (expectedDb, 1) + " dB");

            // Found where it starts, measured at its level: give or take what
            // the tails of neighbouring notes and the bleed add or take away,
            // and up to about 1 dB more with HQ, where the 4x interpolated key
            // overshoots the noisy strokes' sample peaks.
            EXPECT_NEAR ((double) hit["time"], notes[i].time, 0.003);
            EXPECT_GT ((double) hit["peakDb"], expectedDb - 0.5);
            EXPECT_LT ((double) hit["peakDb"], expectedDb + 1.5);

            EXPECT_EQ (hit["group"].toString(), notes[i].loud ? "hit" : "ghost");
            EXPECT_EQ (hit["gate"].toString(), notes[i].loud ? "pop" : "ghost");
            EXPECT_FALSE ((bool) hit["misclassified"]);

            if (notes[i].loud)
                quietest = juce::jmin (quietest, (double) hit["peakDb"]);
            else
                loudest = juce::jmax (loudest, (double) hit["peakDb"]);
        }

        // The suggestion lies in the gap with at least 2 dB to either side.
        const auto threshold = report.json["suggestedThresholdDb"];
        ASSERT_FALSE (threshold.isVoid());
        EXPECT_GE ((double) threshold, loudest + 2.0);
        EXPECT_LE ((double) threshold, quietest - 2.0);
        EXPECT_EQ ((int) report.json["misclassified"], 0);
    }
}

TEST_F (RenderAnalysis, DemoGrooveSplitsIntoItsBackbeatsAndGhostNotes)
{
    ASSERT_EQ (run ({ "--demo", "demo", "--quiet" }).exitCode, 0);
    const auto report = analyse (file ("demo/groove.wav"));
    ASSERT_EQ (report.run.exitCode, 0) << report.run.output;

    // 4 bars at 100 bpm: kick on 0 and 8, snare on 4 and 12, ghost notes on
    // 3, 6, 7, 11, 14 and 15.
    const auto& hits = report.hits();
    ASSERT_EQ (hits.size(), 40) << report.run.output;
    int index = 0;

    for (int bar = 0; bar < 4; ++bar)
    {
        for (int step : { 0, 3, 4, 6, 7, 8, 11, 12, 14, 15 })
        {
            const bool loud = step % 4 == 0;
            const auto& hit = hits.getReference (index++);
            EXPECT_NEAR ((double) hit["time"], (bar * 16 + step) * 0.15, 0.003);
            EXPECT_EQ (hit["group"].toString(), loud ? "hit" : "ghost") << "bar " << bar << " step " << step;
            EXPECT_EQ (hit["gate"].toString(), loud ? "pop" : "ghost") << "bar " << bar << " step " << step;
        }
    }

    EXPECT_TRUE (report.run.output.contains ("every hit as its level group")) << report.run.output;
}

TEST_F (RenderAnalysis, RecordedGrooveSplitsAsItsSampleLayers)
{
    // The recorded snare, kick and hi-hat of hydrogen-drumkits, arranged by
    // tools/material/groove.py, which also lists every note's layer and role.
    struct Case
    {
        int seed, bars;
        double bpm;
        juce::StringArray options;
    };

    for (const auto& c : std::vector<Case> { { 1, 6, 96.0, {} },
                                             { 2, 6, 120.0, { "--hq", "off" } },
                                             { 3, 4, 84.0, { "--trim", "-6", "--block", "1000" } } })
    {
        SCOPED_TRACE ("seed " + juce::String (c.seed));
        auto played = recordedGroove (
            { "--seed", juce::String (c.seed), "--bars", juce::String (c.bars), "--bpm", juce::String (c.bpm) });
        ASSERT_FALSE (played.empty());

        const auto report = analyse (file ("recorded.wav"), c.options);
        ASSERT_EQ (report.run.exitCode, 0) << report.run.output;
        ASSERT_FALSE (report.json["suggestedThresholdDb"].isVoid()) << report.run.output;
        expectFoundAsPlayed (report, played);
    }
}

TEST_F (RenderAnalysis, GhostNotesOnALowKicksTailAreFoundAndKeptInGhosts)
{
    // A ghost note 24 dB under a low kick, 120 ms after it, where the kick's
    // tail is still about -13 dBFS: the key peak the gate compares for the
    // ghost note is the tail's, 17 dB above the note itself. The note is
    // found in the band above 150 Hz, grouped by its own level, and the
    // threshold goes above its key peak (and under the snare hits').
    Groove groove;
    groove.noiseFloorDb = -60.0f;
    auto& notes = groove.notes;

    for (int beat = 0; beat < 8; ++beat)
    {
        const auto t = 0.2 + beat * 0.9;
        notes.push_back ({ t, -6.0f, true, true });
        notes.push_back ({ t + 0.12, -30.0f + 0.4f * (float) (beat % 2), false });
        notes.push_back ({ t + 0.45, -8.0f - 0.3f * (float) (beat % 3), true });
        notes.push_back ({ t + 0.65, -28.0f - 0.4f * (float) (beat % 2), false });
    }

    writeAudio (file ("in.wav"), render (groove), groove.rate, 24);
    const auto report = analyse (file ("in.wav"));
    ASSERT_EQ (report.run.exitCode, 0) << report.run.output;
    ASSERT_EQ (report.hits().size(), (int) notes.size()) << report.run.output;
    const auto threshold = report.json["suggestedThresholdDb"];
    ASSERT_FALSE (threshold.isVoid()) << report.run.output;

    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& hit = report.hits().getReference ((int) i);
        SCOPED_TRACE ("note at " + juce::String (notes[i].time, 3) + " s");
        EXPECT_NEAR ((double) hit["time"], notes[i].time, 0.003);
        EXPECT_EQ (hit["group"].toString(), notes[i].loud ? "hit" : "ghost");
        EXPECT_EQ (hit["gate"].toString(), notes[i].loud ? "pop" : "ghost");

        if (notes[i].loud)
            EXPECT_GT ((double) hit["peakDb"], (double) threshold);
        else
            EXPECT_LE ((double) hit["peakDb"], (double) threshold);

        // On the kick's tail: a key peak far above the note's own level,
        // which the upper band reads a few dB low (its 190 Hz body is near
        // the 150 Hz corner), never high.
        if (i % 4 == 1)
        {
            EXPECT_GT ((double) hit["peakDb"], (double) notes[i].levelDb + 12.0);
            EXPECT_LT ((double) hit["ownDb"], (double) notes[i].levelDb + 1.5);
            EXPECT_GT ((double) hit["ownDb"], (double) notes[i].levelDb - 6.0);
            EXPECT_NEAR ((double) hit["tailOf"], notes[i - 1].time, 0.003);
        }
    }

    EXPECT_EQ ((int) report.json["misclassified"], 0);
}

TEST_F (RenderAnalysis, GhostNotesOnTheTailsOfKicksAndBackbeatsAreFoundAndKeptInGhosts)
{
    // groove.py --ghost-after adds a snare ghost note a given delay after
    // every kick (whose tail, mostly below 150 Hz, is still loud) or backbeat
    // (whose tail sounds like the ghost note), at a given velocity: the kit's
    // Softest layer from 0.12 (about -30 dBFS), its Soft layer at 0.24 (about
    // -21 dBFS). The kick's tail lifts the key peak of a ghost note 60 to
    // 150 ms after it far above the note's own level; the note must still be
    // found, grouped as a ghost note and kept in Ghosts by the suggestion.
    struct Case
    {
        const char* follows;
        int delayMs;
        double velocity;
        juce::StringArray options;
    };

    const std::vector<Case> cases {
        { "kick", 60, 0.24, {} },
        { "kick", 80, 0.18, {} },
        { "kick", 100, 0.18, { "--hq", "off" } },
        { "kick", 150, 0.12, {} },
        { "kick", 150, 0.24, { "--block", "64" } },
        { "kick", 200, 0.15, {} },
        { "kick", 250, 0.12, {} },
        { "snare", 150, 0.24, {} },
        { "snare", 200, 0.18, {} },
        { "snare", 250, 0.12, { "--trim", "-6" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.delayMs) + " ms after each " + c.follows + ", velocity "
                      + juce::String (c.velocity, 2));
        auto played = recordedGroove ({ "--bars", "3", "--ghost-after", juce::String (c.delayMs), "--ghost-velocity",
                                        juce::String (c.velocity, 2), "--ghost-follows", c.follows });
        ASSERT_FALSE (played.empty());

        const auto report = analyse (file ("recorded.wav"), c.options);
        ASSERT_EQ (report.run.exitCode, 0) << report.run.output;
        ASSERT_TRUE (report.json.isObject()) << report.run.output;
        expectFoundAsPlayed (report, played, Bleed::notANote);

        // The suggestion keeps every ghost note's key peak at or under it and
        // every hit's above it, and the gate check agrees.
        const auto threshold = report.json["suggestedThresholdDb"];
        ASSERT_FALSE (threshold.isVoid()) << report.run.output;

        for (const auto& hit : report.hits())
        {
            if (hit["group"] == "ghost")
                EXPECT_LE ((double) hit["peakDb"], (double) threshold) << "at " << hit["time"].toString() << " s";
            else
                EXPECT_GT ((double) hit["peakDb"], (double) threshold) << "at " << hit["time"].toString() << " s";
        }

        EXPECT_EQ ((int) report.json["misclassified"], 0);
        EXPECT_EQ (report.json["conflicts"].size(), 0);

        // A ghost note up to 150 ms after a kick rides the kick's tail: its
        // key peak lies 1 dB or more above its own level, and the report
        // names the kick.
        if (juce::String (c.follows) != "kick" || c.delayMs > 150)
            continue;

        for (const auto& p : played)
        {
            const auto kickTime = p.time - c.delayMs * 0.001;
            const auto kick = std::find_if (played.begin(), played.end(),
                                            [kickTime] (const Played& k)
                                            {
                return std::abs (k.time - kickTime) < 0.001 && k.instruments.contains ("kick");
            });

            if (! p.ghost || kick == played.end())
                continue;

            for (const auto& hit : report.hits())
            {
                if (std::abs ((double) hit["time"] - p.time) < 0.005)
                {
                    EXPECT_GE ((double) hit["peakDb"], (double) hit["ownDb"] + 1.0) << "at " << p.time << " s";
                    EXPECT_NEAR ((double) hit["tailOf"], kick->time, 0.005) << "at " << p.time << " s";
                }
            }
        }
    }
}

TEST_F (RenderAnalysis, GhostNotesNoThresholdCanSeparateFromTheHitsAreNamedAndAutoThresholdRefuses)
{
    // A ghost note 50 ms after every kick from the kit's Med layer (about
    // -20 dBFS of its own, by the upper band): the kick's tail lifts its key
    // peak to about -10 dBFS, above the quietest hits' -11 dBFS. Its own level
    // makes it a ghost note, but no threshold keeps it out of Pops and keeps
    // those hits in.
    auto played =
        recordedGroove ({ "--bars", "3", "--ghost-after", "50", "--ghost-velocity", "0.4", "--ghost-follows", "kick" });
    ASSERT_FALSE (played.empty());

    const auto report = analyse (file ("recorded.wav"));
    ASSERT_EQ (report.run.exitCode, 0) << report.run.output;
    ASSERT_TRUE (report.json.isObject()) << report.run.output;
    EXPECT_TRUE (report.run.output.contains ("no threshold suggested: ")) << report.run.output;
    EXPECT_TRUE (report.json["suggestedThresholdDb"].isVoid());
    expectFoundAsPlayed (report, played, Bleed::notANote, Gate::unchecked);

    // The conflicts are the ghost notes whose key peaks reach within 0.5 dB
    // of the quietest hit's, and the hits within 0.5 dB of the loudest ghost
    // note's; each is marked.
    double quietestHit = 0.0, loudestGhost = -200.0, loudestGhostTime = 0.0;

    for (const auto& hit : report.hits())
    {
        if (hit["group"] == "hit")
            quietestHit = juce::jmin (quietestHit, (double) hit["peakDb"]);
        else if ((double) hit["peakDb"] > loudestGhost)
        {
            loudestGhost = hit["peakDb"];
            loudestGhostTime = hit["time"];
        }
    }

    ASSERT_GT (loudestGhost, quietestHit) << report.run.output;
    int conflicts = 0, ghostConflicts = 0;

    for (const auto& hit : report.hits())
    {
        const bool ghost = hit["group"] == "ghost";
        const auto peak = (double) hit["peakDb"];
        EXPECT_EQ ((bool) hit["conflict"], ghost ? peak >= quietestHit - 0.5 : peak <= loudestGhost + 0.5)
            << "at " << hit["time"].toString() << " s";

        if ((bool) hit["conflict"])
        {
            ++conflicts;

            // A conflicting ghost note rides a kick's tail.
            if (ghost)
            {
                ++ghostConflicts;
                EXPECT_FALSE (hit["tailOf"].isVoid()) << "at " << hit["time"].toString() << " s";
            }
        }
    }

    EXPECT_GT (ghostConflicts, 0);
    EXPECT_EQ (report.json["conflicts"].size(), conflicts);
    EXPECT_TRUE (report.run.output.contains ("<- conflict")) << report.run.output;

    // The reason names the ghost note with the highest key peak, the tail it
    // rides and the quietest hit's key peak.
    const auto reason = report.json["reason"].toString();
    EXPECT_TRUE (
        reason.contains ("the ghost note at " + juce::String (loudestGhostTime, 2) + " s rides the tail of the hit at"))
        << reason;
    EXPECT_TRUE (reason.contains ("the quietest hit's " + juce::String (quietestHit, 1) + " dB")) << reason;

    expectAutoRefused ("recorded.wav", "rides the tail of the hit at");
}

TEST_F (RenderAnalysis, NoClearSplitIsStatedAndAutoThresholdRefusesWritingNothing)
{
    const auto spread = [] (float from, float to, int count)
    {
        std::vector<Note> notes;

        for (int i = 0; i < count; ++i)
            notes.push_back (
                { 0.1 + 0.15 * i, from + (to - from) * (float) ((i * 7) % count) / (float) (count - 1), true });

        return notes;
    };

    // Two groups whose ranges overlap: hits from -12 to -6 dB, "ghosts" from -16 to -10 dB.
    auto overlapping = spread (-12.0f, -6.0f, 24);

    for (auto& note : spread (-16.0f, -10.0f, 24))
        overlapping.push_back ({ note.time + 0.075, note.levelDb, false });

    std::sort (overlapping.begin(), overlapping.end(),
               [] (const Note& a, const Note& b)
               {
        return a.time < b.time;
    });

    const auto noise = []
    {
        juce::AudioBuffer<float> b (2, 3 * 44100);
        juce::Random random (3);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (channel, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));

        return b;
    }();

    juce::AudioBuffer<float> silence (2, 2 * 44100);
    silence.clear();

    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> audio;
        const char* reason;
    };

    const std::vector<Case> cases {
        { "one population", render ({ spread (-7.0f, -5.0f, 32) }), "one population" },
        { "levels spread evenly", render ({ spread (-40.0f, -4.0f, 40) }), "one population" },
        { "overlapping groups", render ({ overlapping }), "one population" },
        { "a single hit", render ({ { { 0.2, -6.0f, true } } }), "only 1 hit" },
        { "silence", silence, "no hits found" },
        { "noise", noise, "no hits found" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = file ("material.wav");
        writeAudio (input, c.audio, 44100.0, 24);

        // --analyse states what it found and suggests nothing.
        const auto report = analyse (input);
        ASSERT_EQ (report.run.exitCode, 0) << report.run.output;
        EXPECT_TRUE (report.run.output.contains ("no threshold suggested: ")) << report.run.output;
        EXPECT_TRUE (report.json["suggestedThresholdDb"].isVoid());
        EXPECT_TRUE (report.json["reason"].toString().contains (c.reason)) << report.json["reason"].toString();

        expectAutoRefused ("material.wav", c.reason);
    }
}

TEST_F (RenderAnalysis, AutoThresholdRendersWithTheSuggestionAndMarksEveryHitOnThePlot)
{
    const Groove groove { basicGroove (-6.0f, -24.0f) };
    writeAudio (file ("in.wav"), render (groove), groove.rate, 24);
    const auto report = analyse (file ("in.wav"), { "--release", "30" });
    ASSERT_EQ (report.run.exitCode, 0) << report.run.output;
    const auto suggested = (double) report.json["suggestedThresholdDb"];

    const auto automatic =
        run ({ "in.wav", "auto.wav", "--threshold", "auto", "--release", "30", "--float", "--plot", "plot.png" });
    ASSERT_EQ (automatic.exitCode, 0) << automatic.output;
    EXPECT_TRUE (automatic.output.contains ("threshold auto: " + juce::String (suggested, 1) + " dB"))
        << automatic.output;
    EXPECT_TRUE (automatic.output.contains ("splits every hit as grouped")) << automatic.output;

    // The same render as with that threshold given by hand.
    const auto manual =
        run ({ "in.wav", "manual.wav", "--threshold", juce::String (suggested, 1), "--release", "30", "--float" });
    ASSERT_EQ (manual.exitCode, 0) << manual.output;
    const auto a = readAudio (file ("auto.wav")), m = readAudio (file ("manual.wav"));
    ASSERT_TRUE (a.valid && m.valid);
    ASSERT_EQ (a.samples.getNumSamples(), m.samples.getNumSamples());

    for (int channel = 0; channel < a.samples.getNumChannels(); ++channel)
        EXPECT_EQ (std::memcmp (a.samples.getReadPointer (channel), m.samples.getReadPointer (channel),
                                sizeof (float) * (size_t) a.samples.getNumSamples()),
                   0);

    // Each hit's mark sits at the top of the input band, in the colour of the
    // stem the gate sent it to; the bands make room for the histogram below.
    const auto image = juce::ImageFileFormat::loadFrom (file ("plot.png"));
    ASSERT_TRUE (image.isValid());
    const auto band =
        Render::PlotLayout::bandArea (image.getWidth(), image.getHeight() - image.getHeight() * 3 / 10, 0);
    const auto total = (juce::int64) a.samples.getNumSamples();

    for (const auto& hit : report.hits())
    {
        const auto column = (int) (((juce::int64) hit["sample"] * band.getWidth()) / total);
        const auto colour = image.getPixelAt (band.getX() + column, band.getY() + 1);
        EXPECT_EQ (colour.getARGB(),
                   (hit["gate"] == "pop" ? Render::PlotLayout::popsTrace : Render::PlotLayout::ghostsTrace).getARGB())
            << "hit at " << hit["time"].toString() << " s";
    }

    // The histogram holds bars of both colours under the bands.
    const juce::Rectangle<int> histogram (0, image.getHeight() - image.getHeight() * 3 / 10, image.getWidth(),
                                          image.getHeight() * 3 / 10);
    int pops = 0, ghosts = 0;

    for (int y = histogram.getY(); y < histogram.getBottom(); ++y)
        for (int x = histogram.getX(); x < histogram.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            pops += c == Render::PlotLayout::popsTrace ? 1 : 0;
            ghosts += c == Render::PlotLayout::ghostsTrace ? 1 : 0;
        }

    EXPECT_GT (pops, 100);
    EXPECT_GT (ghosts, 100);
}
TEST_F (RenderAnalysis, GateCheckReportsGhostNotesThatALongReleaseLetsThrough)
{
    // A ghost note 150 ms after every hit and another 400 ms after it: with a
    // 250 ms release the gate is still mostly open for the first, so it makes
    // a Pop of it although its level is well under the threshold. With 10 ms
    // the gate has closed.
    std::vector<Note> notes;

    for (int beat = 0; beat < 12; ++beat)
    {
        notes.push_back ({ 0.1 + beat * 0.6, -6.0f + 0.2f * (float) (beat % 3), true });
        notes.push_back ({ 0.25 + beat * 0.6, -26.0f + 0.3f * (float) (beat % 2), false });
        notes.push_back ({ 0.5 + beat * 0.6, -27.0f - 0.3f * (float) (beat % 2), false });
    }

    Groove groove;
    groove.notes = notes;
    writeAudio (file ("in.wav"), render (groove), groove.rate, 24);

    for (const auto release : { 10, 250 })
    {
        SCOPED_TRACE ("release " + juce::String (release) + " ms");
        const auto report = analyse (file ("in.wav"), { "--release", juce::String (release) });
        ASSERT_EQ (report.run.exitCode, 0) << report.run.output;
        ASSERT_EQ (report.hits().size(), (int) notes.size()) << report.run.output;
        int wrong = 0;

        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto& hit = report.hits().getReference ((int) i);
            EXPECT_EQ (hit["group"].toString(), notes[i].loud ? "hit" : "ghost");

            // Only the ghost notes right after a hit can be held open.
            const bool heldOpen = release == 250 && ! notes[i].loud && i > 0 && notes[i - 1].loud;
            EXPECT_EQ (hit["gate"].toString(), notes[i].loud || heldOpen ? "pop" : "ghost") << "note " << i;
            EXPECT_EQ ((bool) hit["misclassified"], heldOpen) << "note " << i;
            wrong += heldOpen ? 1 : 0;
        }

        EXPECT_EQ ((int) report.json["misclassified"], wrong);
        EXPECT_TRUE (report.run.output.contains (wrong == 0 ? juce::String ("every hit as its level group")
                                                            : juce::String (wrong) + " misclassified"))
            << report.run.output;
    }
}
TEST_F (RenderAnalysis, MeasuredPeakIsWhereTheGateOpens)
{
    // One stroke: a threshold just under its measured peak must open the gate
    // (the Pops stem is not silent), one just over it must not (the Pops stem
    // is exactly silent). With HQ the peak is the 4x interpolated key's, above
    // every sample of the file; after --trim it is the trimmed one.
    Groove groove;
    groove.notes = { { 0.05, -10.0f, true } };
    groove.length = 0.4;
    auto audio = render (groove);

    // Four samples -a, a, a, -a at the stroke's peak level: the 4x
    // interpolation between the two middle ones overshoots them by about 2 dB.
    const auto a = std::pow (10.0f, -10.0f / 20.0f);
    const float click[] { -a, a, a, -a };

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < 4; ++i)
            audio.setSample (channel, (int) (0.06 * groove.rate) + i, click[i]);

    writeAudio (file ("in.wav"), audio, groove.rate, 24);
    const auto samplePeakDb =
        20.0 * std::log10 ((double) readAudio (file ("in.wav")).samples.getMagnitude (0, audio.getNumSamples()));

    for (const auto* hq : { "on", "off" })
    {
        for (const auto* trim : { "0", "-3" })
        {
            SCOPED_TRACE (juce::String ("HQ ") + hq + ", trim " + trim);
            const juce::StringArray settings { "--hq", hq, "--trim", trim };
            const auto report = analyse (file ("in.wav"), settings);
            ASSERT_EQ (report.run.exitCode, 0) << report.run.output;
            ASSERT_EQ (report.hits().size(), 1) << report.run.output;
            const auto peak = (double) report.hits().getReference (0)["peakDb"];
            const auto trimmedSamplePeak = samplePeakDb + juce::String (trim).getDoubleValue();

            if (juce::String (hq) == "on")
                EXPECT_GT (peak, trimmedSamplePeak + 0.1);
            else
                EXPECT_NEAR (peak, trimmedSamplePeak, 0.01);

            for (const auto offset : { -0.03, 0.03 })
            {
                auto arguments = settings;
                arguments.addArray ({ "in.wav", "pops.wav", "--force", "--float", "--ghosts", "0", "--clip", "off",
                                      "--threshold", juce::String (peak + offset, 2) });
                ASSERT_EQ (run (arguments).exitCode, 0);
                const auto pops = readAudio (file ("pops.wav"));
                ASSERT_TRUE (pops.valid);
                const auto opened = pops.samples.getMagnitude (0, pops.samples.getNumSamples()) > 0.0f;
                EXPECT_EQ (opened, offset < 0.0) << "threshold " << juce::String (peak + offset, 2);
            }
        }
    }
}
} // namespace
