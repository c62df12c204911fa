#!/usr/bin/env python3
"""Synthesises a short German two-sided phone call with espeak-ng and writes it to standard output
as the tool's input frames: 20 ms audio frames of both sides, then the end-of-call frame.

The host plays a recording notice to the remote party at the start of the call, and the remote
voice leaks faintly into the local microphone, as it does on a real speakerphone: the tool's echo
filter is meant to drop those echo phrases from the transcript."""

import argparse
import array
import json
import os
import struct
import subprocess
import sys
import tempfile
import time

RATE = 48000
FRAME_SAMPLES = RATE // 50  # 20 ms
ECHO_GAIN = 0.06

NOTICE = ("Hinweis: Ihr Gesprächspartner lässt dieses Gespräch automatisch mitschreiben, um eine "
          "Gesprächsnotiz zu erstellen. Wenn Sie damit nicht einverstanden sind, sagen Sie es bitte jetzt.")

# (side, text); each phrase starts after the previous one with a short pause.
DIALOGUE = [
    ("remote", "Guten Tag, hier ist Müller von den Stadtwerken. Ich rufe wegen Ihrer Rechnung vom März an."),
    ("local", "Ja, hallo. Die Rechnung ist mir zu hoch, der Abschlag hat sich fast verdoppelt."),
    ("remote", "Das prüfe ich gern. Ich schicke Ihnen bis Freitag eine korrigierte Abrechnung."),
    ("local", "Gut. Bitte rufen Sie mich nächste Woche zurück, falls noch Unterlagen fehlen."),
    ("remote", "Mache ich. Vielen Dank für Ihre Geduld und auf Wiederhören."),
]
VOICES = {"local": "de+m3", "remote": "de+f2", "notice": "de+f4"}
PAUSE_SECONDS = 0.8


def speak(text, voice, workdir):
    """Returns the phrase as 16-bit samples at RATE."""
    raw = os.path.join(workdir, "phrase.wav")
    resampled = os.path.join(workdir, "phrase.raw")
    subprocess.run(["espeak-ng", "-v", voice, "-s", "150", "-w", raw, text], check=True)
    subprocess.run(["sox", "-V1", raw, "-r", str(RATE), "-c", "1", "-b", "16", "-e", "signed-integer",
                    "-t", "raw", resampled, "vol", "0.8"], check=True)
    samples = array.array("h")
    with open(resampled, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def mix_into(track, samples, offset, gain=1.0):
    needed = offset + len(samples)
    if len(track) < needed:
        track.extend([0] * (needed - len(track)))
    for i, s in enumerate(samples):
        v = track[offset + i] + int(s * gain)
        track[offset + i] = max(-32768, min(32767, v))


def build_call():
    local, remote = array.array("h"), array.array("h")
    with tempfile.TemporaryDirectory() as workdir:
        notice = speak(NOTICE, VOICES["notice"], workdir)
        # The notice goes out to the remote party; the local microphone catches a faint echo.
        mix_into(local, notice, 0, ECHO_GAIN)
        notice_seconds = len(notice) / RATE
        cursor = len(notice) + int(PAUSE_SECONDS * RATE)
        for side, text in DIALOGUE:
            phrase = speak(text, VOICES[side], workdir)
            if side == "local":
                mix_into(local, phrase, cursor)
            else:
                mix_into(remote, phrase, cursor)
                mix_into(local, phrase, cursor, ECHO_GAIN)
            cursor += len(phrase) + int(PAUSE_SECONDS * RATE)
    length = max(len(local), len(remote), cursor)
    local.extend([0] * (length - len(local)))
    remote.extend([0] * (length - len(remote)))
    return local, remote, notice_seconds


def frame(kind, payload):
    return kind + struct.pack("<I", len(payload)) + payload


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--realtime", action="store_true",
                        help="pace the frames at the speed of a live call")
    args = parser.parse_args()

    local, remote, notice_seconds = build_call()
    if sys.byteorder != "little":
        local.byteswap()
        remote.byteswap()
    out = sys.stdout.buffer
    started = time.monotonic()
    for index, start in enumerate(range(0, len(local), FRAME_SAMPLES)):
        out.write(frame(b"L", local[start:start + FRAME_SAMPLES].tobytes()))
        out.write(frame(b"R", remote[start:start + FRAME_SAMPLES].tobytes()))
        if args.realtime:
            out.flush()
            delay = started + (index + 1) * 0.02 - time.monotonic()
            if delay > 0:
                time.sleep(delay)
    end_payload = json.dumps({"noticeSeconds": round(notice_seconds, 2)}).encode()
    out.write(frame(b"E", end_payload))
    out.flush()


if __name__ == "__main__":
    main()
