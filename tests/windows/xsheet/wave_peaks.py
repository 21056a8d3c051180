#!/usr/bin/env python3
"""Independent model of the x-sheet table's sound cells: reads a WAV file with the standard
library, takes the samples of each frame (from floor(f * rate / fps) up to floor((f + 1) * rate /
fps)), splits them into the pixel rows of a cell (row p holds samples n * p / rows up to
n * (p + 1) / rows, at least one) and prints numpy's min and max of each row and channel.

    wave_peaks.py file.wav fps rows frame...
Output: one line per frame and channel: "frame channel lows... | highs..."."""
import sys
import wave

import numpy as np


def main():
    path, fps, rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    frames = [int(f) for f in sys.argv[4:]]
    with wave.open(path, "rb") as w:
        channels, rate = w.getnchannels(), w.getframerate()
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.int64)
    data = data.reshape(-1, channels)
    for f in frames:
        first, end = f * rate // fps, (f + 1) * rate // fps
        block = data[first:end]
        n = len(block)
        for c in range(channels):
            lows, highs = [], []
            for p in range(rows):
                a, b = n * p // rows, n * (p + 1) // rows
                b = max(b, a + 1)
                lows.append(int(np.min(block[a:b, c])))
                highs.append(int(np.max(block[a:b, c])))
            print(f, c, " ".join(map(str, lows)), "|", " ".join(map(str, highs)))


if __name__ == "__main__":
    main()
