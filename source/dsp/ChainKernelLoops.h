// The loops behind DSP::ChainKernels, over a lane type: included by
// ChainKernels.cpp once for each instruction set, inside a namespace of its
// own (and, for the wider sets, a region compiled for that set), so that each
// copy is a function of its own. `Lanes` (with `Beyond`, its tame check)
// offers load, store, broadcast, secondOfFours, +, *, largerOf and
// magnitudeOf, each the scalar operation in every lane; the loops' tails are
// the scalar code, the same in every copy.
//
// No include guard: meant to be included more than once.

// The gains of DSP::Buffers::withGain, for a float or for lanes: written
// here rather than taken from Buffers.h so that each copy is compiled in its
// instruction set's region (a gain term compiled outside it could take the
// wider lanes only through a call, not inline).
struct Unity
{
    template <typename Value>
    Value operator() (Value x) const noexcept
    {
        return x;
    }
};

struct Zero
{
    template <typename Value>
    Value operator() (Value) const noexcept
    {
        if constexpr (std::is_same_v<Value, float>)
            return 0.0f;
        else
            return Value::broadcast (0.0f);
    }
};

struct Scaled
{
    float factor;

    template <typename Value>
    Value operator() (Value x) const noexcept
    {
        if constexpr (std::is_same_v<Value, float>)
            return x * factor;
        else
            return x * Value::broadcast (factor);
    }
};

template <typename Function>
inline void withGain (float gain, Function&& function)
{
    if (gain == 1.0f)
        function (Unity {});
    else if (gain == 0.0f)
        function (Zero {});
    else
        function (Scaled { gain });
}

template <typename Value>
inline Value minusOne() noexcept
{
    if constexpr (std::is_same_v<Value, float>)
        return -1.0f;
    else
        return Value::broadcast (-1.0f);
}

// The one-pass mix, for a float or for lanes.
template <typename PopsTerm, typename GhostsTerm, typename OutputTerm>
struct Mix
{
    PopsTerm popsTerm;
    GhostsTerm ghostsTerm;
    OutputTerm outputTerm;

    template <typename Value>
    Value operator() (Value w, Value gain) const noexcept
    {
        const Value minusGated = gain * (w * minusOne<Value>());
        const Value ghosts = minusGated + w;
        const Value minusGhosts = ghosts * minusOne<Value>();
        const Value pops = minusGhosts + w;
        return outputTerm (ghostsTerm (ghosts) + popsTerm (pops));
    }
};

template <typename Function>
inline void withMix (const Gains& gains, Function&& function)
{
    withGain (gains.ghosts,
              [&] (auto ghostsTerm)
              {
        withGain (gains.pops,
                  [&] (auto popsTerm)
                  {
            withGain (gains.output,
                      [&] (auto outputTerm)
                      {
                function (Mix<decltype (popsTerm), decltype (ghostsTerm), decltype (outputTerm)> { popsTerm, ghostsTerm,
                                                                                                   outputTerm });
            });
        });
    });
}

inline float mixOne (const Gains& gains, float w, float gain) noexcept
{
    float result = 0.0f;
    withMix (gains,
             [&] (const auto& mix)
             {
        result = mix (w, gain);
    });
    return result;
}

// The largest of the lanes and x. Of magnitudes that are never NaN, the
// largest does not depend on the order the comparisons take.
inline float largestOf (Lanes lanes, float x) noexcept
{
    float inLanes[Lanes::size];
    lanes.store (inLanes);

    for (auto lane : inLanes)
        x = x < lane ? lane : x;

    return x;
}

inline float trimAndKey (float* w, float* keys, int length, float inputGain, bool firstChannel, bool* beyond) noexcept
{
    const auto limitBits = tameLimitBits();
    Beyond beyondInLanes (limitBits);
    std::int32_t beyondInTail = 0;
    const bool unity = inputGain == 1.0f;
    auto largestInLanes = Lanes::broadcast (0.0f);
    float largestInTail = 0.0f;

    withGain (inputGain,
              [&] (auto inputTerm)
              {
        int i = 0;

        // |x| is x with the sign bit cleared; largerOf (|x|, key) is
        // key < |x| ? |x| : key.
#pragma GCC unroll 4
        for (; i + Lanes::size <= length; i += Lanes::size)
        {
            const auto trimmed = inputTerm (Lanes::load (w + i));

            if (! unity)
                trimmed.store (w + i);

            const auto magnitude = magnitudeOf (trimmed);
            const auto key = largerOf (magnitude, firstChannel ? Lanes::broadcast (0.0f) : Lanes::load (keys + i));
            key.store (keys + i);
            largestInLanes = largerOf (key, largestInLanes);
            beyondInLanes.checkMagnitude (magnitude);
        }

        for (; i < length; ++i)
        {
            const auto trimmed = inputTerm (w[i]);

            if (! unity)
                w[i] = trimmed;

            const auto magnitude = std::abs (trimmed);
            const auto key = firstChannel ? 0.0f : keys[i];
            keys[i] = key < magnitude ? magnitude : key;
            largestInTail = largestInTail < keys[i] ? keys[i] : largestInTail;
            beyondInTail |= beyondTame (trimmed, limitBits);
        }
    });

    if (beyondInTail != 0 || beyondInLanes.any())
        *beyond = true;

    return largestOf (largestInLanes, largestInTail);
}

inline void mixEverySample (const Gains& gains, const float* w, const float* gateGains, float* out, int count) noexcept
{
    withMix (gains,
             [&] (const auto& mix)
             {
        int i = 0;

        for (; i + Lanes::size <= count; i += Lanes::size)
            mix (Lanes::load (w + i), Lanes::load (gateGains + i)).store (out + i);

        for (; i < count; ++i)
            out[i] = mix (w[i], gateGains[i]);
    });
}

inline void mixEveryFourth (const Gains& gains, const float* w, const float* gateGains, float* out, int count) noexcept
{
    withMix (gains,
             [&] (const auto& mix)
             {
        int k = 0;

        for (; k + Lanes::size <= count; k += Lanes::size)
            mix (Lanes::secondOfFours (w + 4 * k), Lanes::load (gateGains + k)).store (out + k);

        for (; k < count; ++k)
            out[k] = mix (w[4 * k + 1], gateGains[k]);
    });
}

inline void secondOfFours (const float* in, float* out, int count) noexcept
{
    int k = 0;

    for (; k + Lanes::size <= count; k += Lanes::size)
        Lanes::secondOfFours (in + 4 * k).store (out + k);

    for (; k < count; ++k)
        out[k] = in[4 * k + 1];
}
