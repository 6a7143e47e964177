#!/usr/bin/env python3
"""Compares two float WAV files sample for sample, bit for bit.

    wavdiff.py A.wav B.wav [FROM [TO]]

Compares the frames FROM (default 0) up to TO (default: the end) of two
32-bit float WAV files with the same channel count. Exits 0 when every sample
has the same bits in both and the files have the same length (when no range
is given), 1 when they differ (naming the first frame that does and the
largest difference), 2 when a file is not a 32-bit float WAV file. Only the
standard library: CI has python3 but no numpy.
"""
import struct
import sys

WAVE_FORMAT_IEEE_FLOAT = 3
WAVE_FORMAT_EXTENSIBLE = 0xFFFE


def read_float_wav(path):
    """(channels, data bytes) of a 32-bit float WAV file."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        raise ValueError(f'{path}: not a WAV file')
    channels = samples = None
    pos = 12
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b'fmt ':
            tag, channels, _, _, _, bits = struct.unpack('<HHIIHH', body[:16])
            if tag == WAVE_FORMAT_EXTENSIBLE:
                tag = struct.unpack('<H', body[24:26])[0]
            if tag != WAVE_FORMAT_IEEE_FLOAT or bits != 32:
                raise ValueError(f'{path}: not 32-bit float samples (format {tag}, {bits} bits)')
        elif chunk == b'data':
            samples = body
        pos += 8 + size + (size & 1)
    if channels is None or samples is None:
        raise ValueError(f'{path}: no fmt or data chunk')
    return channels, samples


def main():
    if len(sys.argv) not in (3, 4, 5):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        (ca, a), (cb, b) = read_float_wav(sys.argv[1]), read_float_wav(sys.argv[2])
    except (OSError, ValueError) as e:
        print(f'wavdiff: {e}', file=sys.stderr)
        return 2
    if ca != cb:
        print(f'wavdiff: {ca} channels against {cb}')
        return 1
    frame = 4 * ca
    na, nb = len(a) // frame, len(b) // frame
    start = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    end = int(sys.argv[4]) if len(sys.argv) > 4 else min(na, nb)
    if len(sys.argv) == 3 and na != nb:
        print(f'wavdiff: {na} frames against {nb}')
        return 1
    if not 0 <= start <= end <= min(na, nb):
        print(f'wavdiff: frames {start} to {end} are not in both files ({na} and {nb} frames)')
        return 1
    if a[start * frame:end * frame] == b[start * frame:end * frame]:
        return 0
    first = next(i for i in range(start, end) if a[i * frame:(i + 1) * frame] != b[i * frame:(i + 1) * frame])
    xa = struct.unpack(f'<{(end - first) * ca}f', a[first * frame:end * frame])
    xb = struct.unpack(f'<{(end - first) * ca}f', b[first * frame:end * frame])
    largest = max(abs(p - q) for p, q in zip(xa, xb))
    print(f'wavdiff: frames differ from frame {first} on (of {start} to {end}), largest difference {largest:.3g}')
    return 1


if __name__ == '__main__':
    sys.exit(main())
