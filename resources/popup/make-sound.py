#!/usr/bin/env python3
"""Writes the popup window's short chime: two soft sine notes, 16-bit mono PCM at 22050 Hz."""
import math
import struct
import sys
import wave

RATE = 22050
NOTES = ((880.0, 0.11), (1318.5, 0.19))  # A5 then E6, seconds each
VOLUME = 0.35


def note(frequency, seconds):
    count = int(RATE * seconds)
    fade = int(RATE * 0.01)
    for i in range(count):
        # A quick attack and an exponential decay keep the chime soft and free of clicks.
        envelope = min(1.0, i / fade) * math.exp(-4.0 * i / count)
        yield VOLUME * envelope * math.sin(2.0 * math.pi * frequency * i / RATE)


def main(path):
    samples = [s for frequency, seconds in NOTES for s in note(frequency, seconds)]
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


if __name__ == "__main__":
    main(sys.argv[1])
