/*
 * Checks the smoothing coefficient of an envelope detector, exp(-1000 / (ms * Hz)), and how a pair
 * of detectors for attack and release is driven. A detector works lazily: a setter stores its
 * value and marks the detector dirty, and update() then computes the coefficient and clears the
 * mark. The tests therefore call update() before they read a coefficient. Expected values come
 * from a separate calculation with the same rounding steps, so most comparisons are exact.
 */
#include <dsp/dynamics/AttRelEnvelope.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using DSP::Dynamics::Templates::AttRelEnvelope;
using DSP::Dynamics::Templates::EnvelopeDetector;

// The coefficient worked out apart from the detector: product and quotient
// in single precision, the exponential in double precision, rounded to float.
float expectedCoefficient (float timeMs, float sampleRate)
{
    // The product is rounded to float before the division, and the exact comparisons depend on
    // that. For 10 ms at 48000 Hz, p is 480000, q about -0.0020833 and the result about 0.99792.
    const float p = timeMs * sampleRate;
    const float q = -1000.0f / p;
    return (float) std::exp ((double) q);
}

// Exposes the detectors of the envelope for inspection.
struct Envelope : AttRelEnvelope
{
    // Returned by reference, so that a test updates or changes the envelope's own detector and not
    // a copy.
    EnvelopeDetector& attackDetector() { return attack; }
    EnvelopeDetector& releaseDetector() { return release; }
};
} // namespace

TEST (EnvelopeDetector, CoefficientComputedOnceFromSinglePrecisionInputs)
{
    EnvelopeDetector detector (100.0f);
    EXPECT_TRUE (detector.isDirty());
    EXPECT_EQ (detector.getSampleRate(), 44100.0f);
    EXPECT_EQ (detector.getTime(), 100.0f);

    detector.update();
    EXPECT_FALSE (detector.isDirty());
    EXPECT_EQ (detector.getCoefficient(), expectedCoefficient (100.0f, 44100.0f));
    // The same value from the textbook form in seconds: 0.1 s is 4410 samples, hence exp(-1 /
    // 4410). It is all in double, so it needs a tolerance.
    EXPECT_NEAR (detector.getCoefficient(), std::exp (-1.0 / (0.1 * 44100.0)), 1e-7);

    detector.update();
    EXPECT_EQ (detector.getCoefficient(), expectedCoefficient (100.0f, 44100.0f));

    // Times and rates where single and double precision round differently.
    struct Case
    {
        float ms;
        float hz;
    };
    const Case cases[] = { { 0.01f, 44100.0f },   { 0.01f, 176400.0f }, { 0.01f, 192000.0f }, { 10.0f, 48000.0f },
                           { 250.0f, 176400.0f }, { 1.0f, 22050.0f },   { 37.3f, 96000.0f } };
    for (const auto& c : cases)
    {
        detector.setTime (c.ms);
        detector.setSampleRate (c.hz);
        detector.update();
        EXPECT_EQ (detector.getCoefficient(), expectedCoefficient (c.ms, c.hz)) << c.ms << " ms " << c.hz << " Hz";
    }
}

TEST (EnvelopeDetector, SettersAlwaysMarkDirty)
{
    EnvelopeDetector detector (10.0f);
    detector.update();
    const auto coefficient = detector.getCoefficient();

    // The time is the one already held: setters mark dirty without regard to whether the value
    // changed.
    detector.setTime (10.0f);
    EXPECT_TRUE (detector.isDirty());
    detector.update();
    EXPECT_FALSE (detector.isDirty());
    EXPECT_EQ (detector.getCoefficient(), coefficient);

    detector.setSampleRate (44100.0f);
    EXPECT_TRUE (detector.isDirty());
}

TEST (EnvelopeDetector, ZeroTimeOrRateGivesZeroCoefficient)
{
    // With a zero product the formula gives -1000 / 0 = -infinity, whose exponential is 0.
    EnvelopeDetector zeroRate (10.0f);
    zeroRate.setSampleRate (0.0f);
    zeroRate.update();
    EXPECT_EQ (zeroRate.getCoefficient(), 0.0f);

    EnvelopeDetector zeroTime (10.0f);
    zeroTime.setTime (0.0f);
    zeroTime.update();
    EXPECT_EQ (zeroTime.getCoefficient(), 0.0f);
}

TEST (AttRelEnvelope, ForwardsToItsDetectors)
{
    Envelope envelope;
    EXPECT_EQ (envelope.getAttack(), 1.0f);
    EXPECT_EQ (envelope.getRelease(), 100.0f);
    EXPECT_EQ (envelope.getSampleRate(), 44100.0f);

    // Clears both marks, so that the checks below show which detector each setter touches.
    envelope.attackDetector().update();
    envelope.releaseDetector().update();

    envelope.setAttack (2.0f);
    EXPECT_TRUE (envelope.attackDetector().isDirty());
    EXPECT_FALSE (envelope.releaseDetector().isDirty());
    envelope.attackDetector().update();

    envelope.setRelease (50.0f);
    EXPECT_FALSE (envelope.attackDetector().isDirty());
    EXPECT_TRUE (envelope.releaseDetector().isDirty());
    envelope.releaseDetector().update();

    envelope.setSampleRate (96000.0f);
    EXPECT_TRUE (envelope.attackDetector().isDirty());
    EXPECT_TRUE (envelope.releaseDetector().isDirty());
    // Asked of the release detector itself, because the envelope's getter would not show a rate
    // missing there.
    EXPECT_EQ (envelope.releaseDetector().getSampleRate(), 96000.0f);
    EXPECT_EQ (envelope.getAttack(), 2.0f);
    EXPECT_EQ (envelope.getRelease(), 50.0f);

    envelope.attackDetector().update();
    envelope.releaseDetector().update();
    EXPECT_EQ (envelope.attackDetector().getCoefficient(), expectedCoefficient (2.0f, 96000.0f));
    EXPECT_EQ (envelope.releaseDetector().getCoefficient(), expectedCoefficient (50.0f, 96000.0f));

    // The rate reported is the attack detector's.
    envelope.releaseDetector().setSampleRate (12345.0f);
    EXPECT_EQ (envelope.getSampleRate(), 96000.0f);
    envelope.attackDetector().setSampleRate (8000.0f);
    EXPECT_EQ (envelope.getSampleRate(), 8000.0f);
}
