#pragma once

#include "EnvelopeDetector.h"

namespace DSP::Dynamics::Templates
{
/** An attack and a release detector behind one interface and one sample rate.

    It holds no envelope: the class derived from it chooses a detector for each
    sample, brings that detector up to date and applies its coefficient.
*/
class AttRelEnvelope
{
public:
    AttRelEnvelope() = default;
    virtual ~AttRelEnvelope() = default;

    AttRelEnvelope (const AttRelEnvelope&) = default;
    AttRelEnvelope& operator= (const AttRelEnvelope&) = default;

    virtual void setAttack (float ms) noexcept { attack.setTime (ms); }
    virtual void setRelease (float ms) noexcept { release.setTime (ms); }

    virtual void setSampleRate (float hz) noexcept
    {
        attack.setSampleRate (hz);
        release.setSampleRate (hz);
    }

    virtual float getAttack() const noexcept { return attack.getTime(); }
    virtual float getRelease() const noexcept { return release.getTime(); }

    /** The attack detector's rate; the release detector is not consulted. */
    virtual float getSampleRate() const noexcept { return attack.getSampleRate(); }

protected:
    EnvelopeDetector attack { 1.0f };
    EnvelopeDetector release { 100.0f };
};
} // namespace DSP::Dynamics::Templates
