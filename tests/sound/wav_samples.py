#!/usr/bin/python3
"""Independent reading and editing of WAV fixtures for the WAV handler tests.

  wav_samples.py read FILE OUT       writes "rate channels frames" and one line per channel with
                                     the samples on the 16-bit scale: PCM through Python's wave
                                     module, float and extensible formats through numpy
  wav_samples.py add-list FILE       puts a LIST chunk (odd size, padded) before and after the data
  wav_samples.py truncate FILE N     cuts the last N bytes off
"""
import struct
import sys
import wave

import numpy as np


def chunks(data):
    at = 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        yield tag, at, size
        at += 8 + size + (size & 1)


def to_scale(raw, kind, bits):
    """Samples of the file's own kind on the 16-bit scale."""
    if kind == "float":
        x = np.frombuffer(raw, dtype="<f4" if bits == 32 else "<f8").astype(np.float64)
        out = np.trunc(x * 32768.0)
        out[np.abs(x) < 2.0 ** -15] = 0
        big = np.abs(x) >= 1.0
        out[big] = np.where(x[big] < 0, -32767, 32767)
        return out.astype(np.int64)
    width = (bits + 7) // 8
    b = np.frombuffer(raw, dtype=np.uint8).reshape(-1, width)
    if width == 1:
        return (b[:, 0].astype(np.int64) - 128) * 256
    top = b[:, width - 2].astype(np.int64) | (b[:, width - 1].astype(np.int64) << 8)
    return np.where(top >= 32768, top - 65536, top)


def read(path, out):
    data = open(path, "rb").read()
    tag = struct.unpack("<H", data[20:22])[0]
    if tag == 1:
        with wave.open(path, "rb") as w:
            rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
            raw = w.readframes(w.getnframes())
        raw = raw[:len(raw) // (width * channels) * width * channels]
        values = to_scale(raw, "int", 8 * width)
    else:
        fmt = next((at, size) for t, at, size in chunks(data) if t == b"fmt ")
        f = data[fmt[0] + 8:fmt[0] + 8 + fmt[1]]
        tag, channels, rate = struct.unpack("<HHI", f[0:8])
        bits = struct.unpack("<H", f[14:16])[0]
        if tag == 0xFFFE:
            tag = struct.unpack("<H", f[24:26])[0]
        at, size = next((at, size) for t, at, size in chunks(data) if t == b"data")
        raw = data[at + 8:at + 8 + size]
        frame = bits // 8 * channels
        raw = raw[:len(raw) // frame * frame]
        values = to_scale(raw, "float" if tag == 3 else "int", bits)
    values = values.reshape(-1, channels)
    with open(out, "w") as o:
        o.write("%d %d %d\n" % (rate, channels, values.shape[0]))
        for c in range(channels):
            o.write(" ".join(str(int(v)) for v in values[:, c]) + "\n")


def add_list(path):
    data = bytearray(open(path, "rb").read())
    info = b"INFOICMT" + struct.pack("<I", 5) + b"note\x00" + b"\x00"
    chunk = b"LIST" + struct.pack("<I", len(info) - 1) + info
    at = next(at for t, at, size in chunks(bytes(data)) if t == b"data")
    data[at:at] = chunk
    data += chunk
    data[4:8] = struct.pack("<I", len(data) - 8)
    open(path, "wb").write(data)


def truncate(path, n):
    data = open(path, "rb").read()
    open(path, "wb").write(data[:len(data) - n])


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "add-list":
        add_list(sys.argv[2])
    elif sys.argv[1] == "truncate":
        truncate(sys.argv[2], int(sys.argv[3]))
