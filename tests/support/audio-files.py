#!/usr/bin/env python3
"""Audio files for the renderer's tests on other systems (Windows, the web
engine), through the machine's libsndfile (with ctypes, so that nothing is
compiled).

    python3 tests/support/audio-files.py inputs GROOVE.wav OUT-DIR
    python3 tests/support/audio-files.py formats GROOVE.wav OUT-DIR
    python3 tests/support/audio-files.py same-samples A B
    python3 tests/support/audio-files.py long GROOVE.wav OUT.wav MINUTES [BITS]

`inputs` writes the test inputs from GROOVE.wav, the material script's groove
(tools/material/groove.py). Each holds it in another container and sample
format:

    pcm24.wav    24-bit WAV, stereo, 44.1 kHz, with a quiet seeded noise
                 under the groove so that the low bits are not all zero
    float.wav    32-bit float WAV, stereo, 48 kHz (the groove resampled by
                 holding each sample), with peaks above full scale
    pcm16.flac   16-bit FLAC, stereo, 44.1 kHz
    mono24.aiff  24-bit AIFF, mono (the left channel), 44.1 kHz
    vorbis.ogg   Ogg Vorbis, stereo, 44.1 kHz, quality 0.5

and two damaged files from the renderer's own table of them
(tests/render/InputFileTests.cpp), which it refuses:

    channels-0x8000.wav  a channel count of 0x8000
    data-ffffffff.wav    a data chunk claiming 4 GiB, and no audio

`formats` writes the first six seconds of GROOVE.wav in every container
and encoding the renderer reads, one file each, named for it: PCM WAV of 8,
16, 24 and 32 bits, float and double WAV, WAVE_FORMAT_EXTENSIBLE, u-law,
a-law, IMA and MS ADPCM WAV, RF64, Wave64, AIFF, AIFF-C with float samples,
CAF with PCM and ALAC, FLAC of 16 and 24 bits, Ogg Vorbis and Ogg Opus (at
48 kHz, the groove's samples held).

`long` writes GROOVE.wav (a 16-bit PCM WAV file) over and over for MINUTES
minutes, as a render that lasts long enough to be interrupted; with BITS 24,
as 24-bit samples (the same values, eight zero bits below).

`same-samples` exits with 0 when A and B hold the same format, rate,
channels and samples (read as 32-bit integers, which every integer format
up to 32 bits converts to exactly), and prints what differs otherwise: for
FLAC files, whose encoder may choose other predictors and still store the
same samples.
"""
import ctypes
import ctypes.util
import random
import sys
import wave

SFM_READ, SFM_WRITE = 0x10, 0x20
WAV, AIFF, FLAC, OGG = 0x010000, 0x020000, 0x170000, 0x200000
WAVEX, CAF, W64, RF64 = 0x130000, 0x180000, 0x0B0000, 0x220000
PCM_U8, PCM_16, PCM_24, PCM_32, FLOAT, DOUBLE = 0x0005, 0x0002, 0x0003, 0x0004, 0x0006, 0x0007
ULAW, ALAW, IMA_ADPCM, MS_ADPCM, VORBIS, OPUS, ALAC_16 = 0x0010, 0x0011, 0x0012, 0x0013, 0x0060, 0x0064, 0x0070
SFC_SET_VBR_ENCODING_QUALITY = 0x1300
SFC_SET_ADD_PEAK_CHUNK = 0x1050


DAMAGED = {
    "channels-0x8000.wav":
        "524946462400000057415645666d7420100000000100008044ac000010b10200040010006461746100000000",
    "data-ffffffff.wav":
        "524946462400000057415645666d74201000000001000100401f0000401f00000100080064617461ffffffff",
}


class Info(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


sndfile = ctypes.CDLL(ctypes.util.find_library("sndfile") or "libsndfile.so.1")
sndfile.sf_open.restype = ctypes.c_void_p
sndfile.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(Info)]
sndfile.sf_readf_double.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double), ctypes.c_int64]
sndfile.sf_readf_double.restype = ctypes.c_int64
sndfile.sf_readf_int.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.c_int64]
sndfile.sf_readf_int.restype = ctypes.c_int64
sndfile.sf_writef_double.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double), ctypes.c_int64]
sndfile.sf_writef_double.restype = ctypes.c_int64
sndfile.sf_command.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
sndfile.sf_close.argtypes = [ctypes.c_void_p]
sndfile.sf_strerror.argtypes = [ctypes.c_void_p]
sndfile.sf_strerror.restype = ctypes.c_char_p


def open_for_reading(path):
    info = Info()
    handle = sndfile.sf_open(path.encode(), SFM_READ, ctypes.byref(info))
    if not handle:
        sys.exit(f"cannot read {path}: {sndfile.sf_strerror(None).decode()}")
    return handle, info


def read(path):
    handle, info = open_for_reading(path)
    data = (ctypes.c_double * (info.frames * info.channels))()
    sndfile.sf_readf_double(handle, data, info.frames)
    sndfile.sf_close(handle)
    frames = [list(data[i * info.channels:(i + 1) * info.channels]) for i in range(info.frames)]
    return frames, info.samplerate


def write(path, frames, rate, file_format, quality=None):
    channels = len(frames[0])
    info = Info(0, rate, channels, file_format, 0, 0)
    handle = sndfile.sf_open(path.encode(), SFM_WRITE, ctypes.byref(info))
    if not handle:
        sys.exit(f"cannot write {path}: {sndfile.sf_strerror(None).decode()}")
    sndfile.sf_command(handle, SFC_SET_ADD_PEAK_CHUNK, None, 0)
    if quality is not None:
        value = ctypes.c_double(quality)
        sndfile.sf_command(handle, SFC_SET_VBR_ENCODING_QUALITY, ctypes.byref(value), ctypes.sizeof(value))
    data = (ctypes.c_double * (len(frames) * channels))(*[s for frame in frames for s in frame])
    if sndfile.sf_writef_double(handle, data, len(frames)) != len(frames):
        sys.exit(f"cannot write {path}")
    sndfile.sf_close(handle)


def read_integers(path):
    handle, info = open_for_reading(path)
    data = (ctypes.c_int * (info.frames * info.channels))()
    got = sndfile.sf_readf_int(handle, data, info.frames)
    sndfile.sf_close(handle)
    return (info.format, info.samplerate, info.channels, info.frames, got), bytes(data)


def same_samples(a, b):
    header_a, samples_a = read_integers(a)
    header_b, samples_b = read_integers(b)
    if header_a != header_b:
        print(f"format, rate, channels, frames: {header_a} and {header_b}")
        return 1
    if samples_a != samples_b:
        first = next(i for i in range(len(samples_a)) if samples_a[i] != samples_b[i]) // 4
        print(f"the samples differ from sample {first} on")
        return 1
    return 0


def write_inputs(groove_path, out):
    groove, rate = read(groove_path)
    noise = random.Random(25)
    quiet = [[s * 0.8 + noise.uniform(-1, 1) * 2.0 ** -17 for s in frame] for frame in groove]
    write(f"{out}/pcm24.wav", quiet, rate, WAV | PCM_24)
    held = [[s * 1.6 for s in groove[(i * rate) // 48000]] for i in range(len(groove) * 48000 // rate)]
    write(f"{out}/float.wav", held, 48000, WAV | FLOAT)
    write(f"{out}/pcm16.flac", groove, rate, FLAC | PCM_16)
    write(f"{out}/mono24.aiff", [[frame[0]] for frame in quiet], rate, AIFF | PCM_24)
    write(f"{out}/vorbis.ogg", groove, rate, OGG | VORBIS, quality=0.5)
    for name, hex_bytes in DAMAGED.items():
        with open(f"{out}/{name}", "wb") as f:
            f.write(bytes.fromhex(hex_bytes))


FORMATS = {
    "pcm8.wav": WAV | PCM_U8, "pcm16.wav": WAV | PCM_16, "pcm24.wav": WAV | PCM_24, "pcm32.wav": WAV | PCM_32,
    "float.wav": WAV | FLOAT, "double.wav": WAV | DOUBLE, "extensible.wav": WAVEX | PCM_24,
    "ulaw.wav": WAV | ULAW, "alaw.wav": WAV | ALAW, "ima.wav": WAV | IMA_ADPCM, "msadpcm.wav": WAV | MS_ADPCM,
    "pcm16.rf64": RF64 | PCM_16, "pcm24.w64": W64 | PCM_24, "pcm16.aiff": AIFF | PCM_16, "float.aifc": AIFF | FLOAT,
    "pcm24.caf": CAF | PCM_24, "alac.caf": CAF | ALAC_16, "pcm16.flac": FLAC | PCM_16, "pcm24.flac": FLAC | PCM_24,
    "vorbis.ogg": OGG | VORBIS,
}


def write_formats(groove_path, out):
    groove, rate = read(groove_path)
    excerpt = groove[:6 * rate]
    for name, file_format in FORMATS.items():
        write(f"{out}/{name}", excerpt, rate, file_format)
    held = [excerpt[(i * rate) // 48000] for i in range(len(excerpt) * 48000 // rate)]
    write(f"{out}/opus.ogg", held, 48000, OGG | OPUS)


def write_long(groove_path, out, minutes, bits=16):
    with wave.open(groove_path, "rb") as source:
        params = source.getparams()
        frames = source.readframes(params.nframes)
    if params.sampwidth != 2 or bits not in (16, 24):
        sys.exit("audio-files.py: long takes a 16-bit groove and writes 16 or 24 bits")
    if bits == 24:
        # Each little-endian 16-bit sample becomes a 24-bit one: a zero byte below.
        wide = bytearray(len(frames) * 3 // 2)
        wide[1::3] = frames[0::2]
        wide[2::3] = frames[1::2]
        frames = bytes(wide)
        params = params._replace(sampwidth=3)
    repeats = int(minutes * 60 * params.framerate) // params.nframes + 1
    with wave.open(out, "wb") as target:
        target.setparams(params)
        target.writeframes(frames * repeats)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "inputs":
        write_inputs(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "formats":
        write_formats(sys.argv[2], sys.argv[3])
    elif len(sys.argv) in (5, 6) and sys.argv[1] == "long":
        write_long(sys.argv[2], sys.argv[3], float(sys.argv[4]), int(sys.argv[5]) if len(sys.argv) == 6 else 16)
    elif len(sys.argv) == 4 and sys.argv[1] == "same-samples":
        sys.exit(same_samples(sys.argv[2], sys.argv[3]))
    else:
        sys.exit(__doc__)
