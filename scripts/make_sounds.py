#!/usr/bin/env python3
"""Writes the client's two chimes, our own, as 16-bit mono WAV files at 22,050 Hz:
NOTIFY.WAV (two rising notes: the login, a pilot in range, the node link lost,
About) and DING.WAV (one bell stroke: a private message, the in-cockpit bell).

    make_sounds.py [folder]    # res/sounds unless told
"""
import math
import os
import struct
import sys
import wave

RATE = 22050


def bell(frequency, start, length, volume, decay):
    """A struck note: its fundamental and two softer partials, fading out."""
    partials = ((1.0, 1.0), (2.0, 0.35), (3.01, 0.12))
    notes = []
    for i in range(int(length * RATE)):
        t = i / RATE
        # A few milliseconds of attack, so that the note starts without a click.
        envelope = min(1.0, t / 0.004) * math.exp(-t * decay)
        value = sum(weight * math.sin(2 * math.pi * frequency * ratio * t) for ratio, weight in partials)
        notes.append((int(start * RATE) + i, volume * envelope * value / 1.47))
    return notes


def render(notes, seconds):
    samples = [0.0] * int(seconds * RATE)
    for at, value in notes:
        if at < len(samples):
            samples[at] += value
    # The last 20 ms fade to silence.
    tail = int(0.020 * RATE)
    for i in range(tail):
        samples[-1 - i] *= i / tail
    return [max(-32767, min(32767, round(s * 32767))) for s in samples]


def write(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", s) for s in samples))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "res", "sounds")
    os.makedirs(folder, exist_ok=True)
    notify = bell(659.25, 0.0, 0.30, 0.45, 9.0) + bell(987.77, 0.14, 0.40, 0.45, 7.0)
    write(os.path.join(folder, "NOTIFY.WAV"), render(notify, 0.55))
    write(os.path.join(folder, "DING.WAV"), render(bell(1318.5, 0.0, 0.65, 0.5, 6.0), 0.65))


if __name__ == "__main__":
    main()
