"""32-bit float WAV files as the host checks write, read and compare them
(the format Ardour records and exports, and Audacity exports when told to)."""

import array
import struct
import sys


class WavError(Exception):
    pass


def read_wav(path):
    """Channels (arrays of float) and sample rate of a 32-bit float WAV."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise WavError(f"{path} is not a WAV file")
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])
        elif chunk == b"data":
            body = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    if fmt is None or body is None:
        raise WavError(f"{path} has no format or no data")
    tag, channels, rate, _, _, bits = fmt
    if tag not in (3, 0xFFFE) or bits != 32:
        raise WavError(f"{path} is not 32-bit float (format {tag}, {bits} bits)")
    samples = array.array("f")
    samples.frombytes(body[:len(body) - len(body) % 4])
    if sys.byteorder != "little":
        samples.byteswap()
    return [samples[c::channels] for c in range(channels)], rate


def write_wav(path, channels, rate):
    frames = len(channels[0])
    interleaved = array.array("f", [0.0]) * (frames * len(channels))
    for c, samples in enumerate(channels):
        interleaved[c::len(channels)] = samples
    if sys.byteorder != "little":
        interleaved.byteswap()
    body = interleaved.tobytes()
    block = 4 * len(channels)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(body), b"WAVE", b"fmt ", 16, 3, len(channels),
                         rate, rate * block, block, 32, b"data", len(body))
    with open(path, "wb") as f:
        f.write(header + body)


def difference(a_path, b_path):
    """Largest sample difference of two WAVs, or None when their shapes differ."""
    a, rate_a = read_wav(a_path)
    b, rate_b = read_wav(b_path)
    if rate_a != rate_b or len(a) != len(b) or any(len(x) != len(y) for x, y in zip(a, b)):
        return None
    return max(max(abs(x - y) for x, y in zip(ca, cb)) for ca, cb in zip(a, b))


def describe(diff):
    return "a different length or layout" if diff is None else ("identical" if diff == 0 else f"max difference {diff:.3g}")
