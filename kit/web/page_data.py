#!/usr/bin/env python3
"""The page's data package: the game's data files for the page's memory file system, each sound
compressed to Ogg Vorbis under its own name, the file the game asks for.

  page_data.py sounds WORK WAVE...
      WORK/NAME.ogg for each WAVE file NAME.wav.
  page_data.py package --packager FILE_PACKAGER.py --work WORK OUT.data LOADER.js SRC@/NAME...
      The package and its loader script; a SRC ending in .wav goes in compressed.

Each sound is encoded between stretches of what the player hears around it: silence around a
sound played once, the sound's own end before and its start after for a sound the game loops.
The encoder's edges then fall outside the sound, and the loop's seam is coded like any other
moment of it. Two comments tell the decoder where the sound is: LEADIN, the frames to drop
first, and FRAMES, the WAVE's own length, to keep.
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import wave

# The theme and the round's sound, which the game plays looping.
LOOPED = ("vorn11.wav", "vorn12.wav")
# Longer than the encoder's longest block at the game's rate, so its edges stay out of the sound.
LEADIN_FRAMES = 4096
# Chosen for the match with the WAVE files that the web build's sound tests hold it to.
QUALITY = "4"
# A fixed stream serial number: the same WAVE gives the same bytes on every build.
SERIAL = "1"


def wrapped(frames, frame_bytes, start, count):
    """count frames of the sound from frame `start` on, the sound repeating without end."""
    total = len(frames) // frame_bytes
    out = bytearray()
    at = start % total
    while len(out) < count * frame_bytes:
        take = min(total - at, count - len(out) // frame_bytes)
        out += frames[at * frame_bytes:(at + take) * frame_bytes]
        at = 0
    return bytes(out)


def compress(source, target):
    with wave.open(source, "rb") as w:
        params = w.getparams()
        frames = w.readframes(params.nframes)
    frame_bytes = params.sampwidth * params.nchannels
    count = len(frames) // frame_bytes
    if os.path.basename(source) in LOOPED:
        before = wrapped(frames, frame_bytes, count - LEADIN_FRAMES % count, LEADIN_FRAMES)
        after = wrapped(frames, frame_bytes, 0, LEADIN_FRAMES)
    else:
        silent = b"\x80" if params.sampwidth == 1 else b"\x00"
        before = after = silent * (LEADIN_FRAMES * frame_bytes)
    with tempfile.TemporaryDirectory() as work:
        padded = os.path.join(work, "padded.wav")
        with wave.open(padded, "wb") as w:
            w.setnchannels(params.nchannels)
            w.setsampwidth(params.sampwidth)
            w.setframerate(params.framerate)
            w.writeframes(before + frames + after)
        subprocess.run(["oggenc", "--quiet", "-q", QUALITY, "-s", SERIAL, "--discard-comments",
                        "-c", "LEADIN=%d" % LEADIN_FRAMES, "-c", "FRAMES=%d" % count,
                        "-o", target, padded], check=True)


def compressed_name(work, source):
    return os.path.join(work, os.path.splitext(os.path.basename(source))[0] + ".ogg")


def sounds(work, sources):
    os.makedirs(work, exist_ok=True)
    for source in sources:
        compress(source, compressed_name(work, source))


def package(packager, work, data, loader, entries):
    preloads = []
    for entry in entries:
        source, name = entry.split("@", 1)
        if source.endswith(".wav"):
            sounds(work, [source])
            source = compressed_name(work, source)
        preloads.append(os.path.abspath(source) + "@" + name)
    out_dir = os.path.dirname(os.path.abspath(data))
    result = subprocess.run([sys.executable, packager, os.path.basename(data), "--preload"] +
                            preloads + ["--js-output=" + os.path.abspath(loader), "--no-node"],
                            cwd=out_dir, capture_output=True, text=True)
    if result.returncode != 0:
        sys.stderr.write(result.stdout + result.stderr)
        sys.exit(result.returncode)
    # An id made from the package's own bytes rather than the packer's random one, so that the
    # same data gives the same page.
    with open(data, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    uuid = "-".join((digest[0:8], digest[8:12], digest[12:16], digest[16:20], digest[20:32]))
    with open(loader) as f:
        text = f.read()
    text = re.sub(r'"package_uuid": "[0-9a-f-]*"', '"package_uuid": "%s"' % uuid, text)
    with open(loader, "w") as f:
        f.write(text)


def main(args):
    if len(args) >= 2 and args[0] == "sounds":
        sounds(args[1], args[2:])
    elif len(args) >= 8 and args[0] == "package" and args[1] == "--packager" and args[3] == "--work":
        package(args[2], args[4], args[5], args[6], args[7:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
