#!/usr/bin/env python3
"""Writes resources/shake.wav, the short rattle played while the main window shakes.

PCM, one channel, 16 bits, 44100 samples per second, exactly 3672 samples
(about 83 ms). The sound is computed, so running this again gives the same file.
"""
import math
import os
import struct
import wave

RATE = 44100
SAMPLES = 3672
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "shake.wav")


def sample(i):
    t = i / RATE
    # A low buzz with an overtone, chopped into four quick knocks like the
    # window's four moves, fading towards the end.
    tone = 0.65 * math.sin(2 * math.pi * 196 * t) + 0.35 * math.sin(2 * math.pi * 587 * t)
    knock = 0.55 + 0.45 * math.cos(2 * math.pi * 48 * t)
    attack = min(1.0, t / 0.004)
    release = min(1.0, (SAMPLES - 1 - i) / (RATE * 0.012))
    decay = math.exp(-t * 14)
    return tone * knock * attack * release * decay


def main():
    frames = bytearray()
    for i in range(SAMPLES):
        value = max(-1.0, min(1.0, 0.8 * sample(i)))
        frames += struct.pack("<h", int(round(value * 32767)))
    with wave.open(os.path.normpath(OUT), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    main()
