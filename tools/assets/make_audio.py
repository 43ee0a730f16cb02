#!/usr/bin/env python3
"""Makes the shipped sounds: CJ's voice clips, the two honor chimes and the phone ring.

    python3 tools/assets/make_audio.py [--out data/audio]

Every voice clip is spoken by espeak-ng from voice_lines.tsv, then trimmed, peak-normalised and
converted by sox (16000 Hz, mono, 16-bit PCM); the MP3 clips are encoded from that by lame. The
chimes and the ring are synthesised by sox alone. sox runs in its repeatable mode (-R), so the same
tools give the same files on every run.
"""

import argparse
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
RATE = 16000
# The song is sung in CJ's voice; its own intonation is kept flat, so the melody comes from the pitch shift.
SINGING_VOICE = "en-us+m3"
SUNG_SYLLABLE = '<prosody range="x-low">{}</prosody>'


def run(*args):
    result = subprocess.run([str(a) for a in args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"failed ({result.returncode}): {' '.join(str(a) for a in args)}\n{result.stderr}")


def sox(*args):
    run("sox", "-R", "-V1", *args)


def read_table(path, columns):
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != columns:
                sys.exit(f"{path.name}:{number}: expected {columns} tab-separated fields, found {len(fields)}")
            rows.append(fields)
    return rows


def speak(out, voice, pitch, speed, text):
    """espeak-ng straight to a WAV file; the text is SSML so that a word can be drawn out."""
    run("espeak-ng", "-m", "-z", "-v", voice, "-p", pitch, "-s", speed, "-w", out, text)


def finish_clip(raw, out):
    """Trims the silence at both ends, peak-normalises, softens both edges and pads the clip a little.

    The end is trimmed and faded while the clip runs backwards, since its length is unknown after a trim.
    """
    sox(raw, "-r", RATE, "-c", 1, "-b", 16, "-e", "signed-integer", out,
        "highpass", 60, "silence", 1, 0.01, "0.2%",
        "reverse", "silence", 1, 0.01, "0.2%", "fade", "q", 0.03, "reverse",
        "fade", "q", 0.005, "rate", "-v", RATE, "norm", -1, "pad", 0.03, 0.08)


def encode_mp3(wav, out):
    run("lame", "--quiet", "--noreplaygain", "-m", "m", "--cbr", "-b", 48, "-q", 2, wav, out)


def sing(tmp, song_file, pitch, speed, out):
    """Sings the syllables of the song table: each one spoken flat, shifted to its note and fitted to its length."""
    parts = []
    for index, (syllable, semitones, seconds) in enumerate(read_table(HERE / song_file, 3)):
        raw = tmp / f"song{index}_raw.wav"
        trimmed = tmp / f"song{index}_trim.wav"
        note = tmp / f"song{index}.wav"
        speak(raw, SINGING_VOICE, pitch, speed, SUNG_SYLLABLE.format(syllable))
        sox(raw, "-r", RATE, trimmed, "silence", 1, 0.01, "0.2%", "reverse", "silence", 1, 0.01, "0.2%", "reverse")
        length = float(subprocess.run(["soxi", "-D", str(trimmed)], check=True, capture_output=True,
                                      text=True).stdout)
        target = float(seconds)
        # tempo changes the length and keeps the pitch; it works best near 1, so long notes are padded instead.
        factor = max(length / target, 0.6)
        sox(trimmed, note, "pitch", int(semitones) * 100, "tempo", "-s", f"{factor:.4f}",
            "reverse", "fade", "q", 0.04, "reverse", "fade", "q", 0.01, "pad", 0, 0.02)
        parts.append(note)
    joined = tmp / "song_joined.wav"
    sox(*parts, joined)
    finish_clip(joined, out)


def chime(tmp, name, notes, gap, partials, decay, attack, lowpass, out):
    """Mixes struck notes, each a sum of partials with a fast attack and a long fade; notes start gap seconds apart."""
    voices = []
    for i, frequency in enumerate(notes):
        layers = []
        for j, (ratio, level) in enumerate(partials):
            layer = tmp / f"{name}_{i}_{j}.wav"
            sox("-n", "-r", RATE, "-c", 1, "-b", 16, layer, "synth", decay, "sine", f"{frequency * ratio:.2f}",
                "vol", level, "fade", "t", attack, "-0", decay - attack, "fade", "l", 0, "-0", decay - attack)
            layers.append(layer)
        note = tmp / f"{name}_{i}.wav"
        inputs = ["-m", *layers] if len(layers) > 1 else layers
        sox(*inputs, note, "pad", f"{i * gap:.3f}", 0)
        voices.append(note)
    mixed = tmp / f"{name}_mix.wav"
    effects = ["lowpass", lowpass] if lowpass else []
    sox("-m", *voices, mixed, *effects, "norm", -3, "pad", 0.01, 0.05)
    wav = tmp / f"{name}.wav"
    sox(mixed, "-b", 16, wav)
    encode_mp3(wav, out)


def phone_ring(tmp, out):
    """A warbling two-tone ring, twice, like a mobile phone."""
    burst = tmp / "ring_burst.wav"
    sox("-n", "-r", RATE, "-c", 1, "-b", 16, burst,
        "synth", 0.9, "sine", 1318.5, "synth", 0.9, "sine", "mix", 1661.2,
        "tremolo", 18, 90, "fade", "t", 0.01, "-0", 0.03, "vol", 0.5)
    sox(burst, tmp / "ring_first.wav", "pad", 0, 0.35)
    sox(tmp / "ring_first.wav", burst, out, "norm", -3, "pad", 0.02, 0.3)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=str(HERE.parent.parent / "data" / "audio"))
    args = parser.parse_args()
    for tool in ("espeak-ng", "sox", "soxi", "lame"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing; tools/install-deps.sh assets installs it")
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    lines = read_table(HERE / "voice_lines.tsv", 5)
    names = [row[0] for row in lines]
    if len(set(names)) != len(names):
        sys.exit("voice_lines.tsv names a file twice")

    with tempfile.TemporaryDirectory() as tmpname:
        tmp = pathlib.Path(tmpname)
        for index, (name, voice, pitch, speed, text) in enumerate(lines):
            wav = tmp / f"clip{index}.wav"
            if voice == "song":
                sing(tmp, text, pitch, speed, wav)
            else:
                raw = tmp / f"clip{index}_raw.wav"
                speak(raw, voice, pitch, speed, text)
                finish_clip(raw, wav)
            target = out / name
            if name.endswith(".mp3"):
                encode_mp3(wav, target)
            else:
                shutil.copyfile(wav, target)

        # Honor up: a bright rising arpeggio (C6 E6 G6 C7) with ringing overtones.
        chime(tmp, "high", [1046.5, 1318.5, 1568.0, 2093.0], 0.085,
              [(1.0, 1.0), (2.0, 0.35), (3.0, 0.15), (4.16, 0.08)], 0.7, 0.003, None, out / "high.mp3")
        # Honor down: a dull falling figure (G4 Eb4 C4), soft attack, no overtones, muffled.
        chime(tmp, "low", [392.0, 311.1, 261.6], 0.17,
              [(1.0, 1.0), (0.5, 0.4)], 0.6, 0.02, 900, out / "low.mp3")
        phone_ring(tmp, out / "phone_ring.wav")

    print(f"{len(lines) + 3} sound files in {out}")


if __name__ == "__main__":
    main()
