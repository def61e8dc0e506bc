#!/usr/bin/env python3
"""Makes the program's sounds: bell, beep, downloadcompleted, chatpublic and chatprivate.

Run from anywhere: python3 resources/scripts/make_sounds.py
Writes resources/sounds/<name>.wav (16-bit mono, 22050 Hz), synthesised here from sine
tones with short fades; the build copies them into the program folder's "sounds".
"""
import math
import os
import struct
import wave

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
RATE = 22050


def tone(freqs, seconds, volume=0.35, decay=0.0, attack=0.005, release=0.03):
    """A sum of sines with an attack, an exponential decay and a release."""
    n = int(RATE * seconds)
    out = []
    for i in range(n):
        t = i / RATE
        v = sum(math.sin(2 * math.pi * f * t) * w for f, w in freqs) / sum(w for _, w in freqs)
        env = math.exp(-decay * t)
        env *= min(1.0, t / attack) if attack else 1.0
        env *= min(1.0, (seconds - t) / release) if release else 1.0
        out.append(v * env * volume)
    return out


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def save(name, samples):
    path = os.path.join(ROOT, "sounds", name + ".wav")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


if __name__ == "__main__":
    # A chat bell: a struck bell's partials, ringing out.
    save("bell", tone([(880, 1.0), (1760, 0.5), (2640, 0.25), (3520, 0.12)], 0.9, decay=5.0, release=0.1))
    # A short neutral beep.
    save("beep", tone([(1000, 1.0)], 0.15))
    # A download done: two rising notes.
    save("downloadcompleted", tone([(659, 1.0), (1318, 0.3)], 0.16, decay=3.0) + silence(0.03)
         + tone([(988, 1.0), (1976, 0.3)], 0.32, decay=4.0, release=0.08))
    # A message in the public chat: one soft mid note.
    save("chatpublic", tone([(784, 1.0), (1568, 0.2)], 0.18, decay=6.0, release=0.06))
    # A private message: two quick notes, falling.
    save("chatprivate", tone([(1047, 1.0), (2094, 0.2)], 0.1, decay=5.0) + silence(0.02)
         + tone([(784, 1.0), (1568, 0.2)], 0.18, decay=6.0, release=0.06))
