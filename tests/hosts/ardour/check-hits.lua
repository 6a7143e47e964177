ardour {
    ["type"]    = "dsp",
    name        = "Quillanthorpe Check Hits",
    category    = "Utility",
    license     = "GPL-3.0-or-later",
    author      = "Quillanthorpe",
    description = [[Stereo drum-like test signal for Quillanthorpe's Ardour check: a note every
3000 samples, loud ones (-3 to -6 dBFS) and quiet ones (-34 to -40 dBFS) in a fixed
pattern. Each sample is a function of the transport position alone, and the output
is silent while the transport stands, so every run renders the same samples.]]
}

-- Peak levels of the eight notes of the pattern: loud hits and ghost notes.
local levels = { 0.7, 0.015, 0.02, 0.012, 0.5, 0.018, 0.6, 0.01 }
local spacing = 3000   -- samples from one note to the next
local decay = 600      -- samples for the envelope to fall by 1/e

-- Stereo; on a mono track, the left channel alone.
function dsp_ioconfig ()
    return { { audio_in = 2, audio_out = 2 }, { audio_in = 1, audio_out = 1 } }
end

-- Noise from the sample position alone: a multiplicative hash, scaled to -1..1.
local function noise (n)
    return ((n * 2654435761) % 4294967296) / 2147483648.0 - 1.0
end

function dsp_run (ins, outs, n_samples)
    local left = outs[1]:array ()
    local right = outs[2] and outs[2]:array () or nil
    local rolling = Session:transport_rolling ()
    local start = Session:transport_sample ()

    for i = 1, n_samples do
        local n = start + i - 1
        local l, r = 0.0, 0.0

        if rolling and n >= 0 then
            local note = n // spacing
            local t = n - note * spacing
            local a = levels[note % #levels + 1] * math.exp (-t / decay)
            local tone = math.sin (2 * math.pi * 180 * t / 48000)
            l = a * (0.7 * tone + 0.3 * noise (2 * n))
            r = a * (0.6 * tone + 0.4 * noise (2 * n + 1))
        end

        left[i] = l
        if right then right[i] = r end
    end
end
