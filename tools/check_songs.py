#!/usr/bin/python3
"""Check the compiled songs against the figures the reader expects.

    check_songs.py [SONGDIR]           file layout, figures and playability
    check_songs.py --audio [SONGDIR]   also render through FluidSynth and check the sound

SONGDIR defaults to content/songs next to this tool; --audio uses the General MIDI
sound font named by $SOUNDFONT, else the first of SOUNDFONTS that exists.  For every song the file must
have the listed size, format 1, track count and ticks per quarter; the chunks must
fill the file exactly, every track must parse event by event to an End of Track that
closes its chunk, every note-on must be matched by a note-off, drums on channel 10
must be General MIDI percussion and the song must play for at least two minutes.
Problems are printed as FILE: what; the exit status is 1 if there was any.
"""
import array
import math
import operator
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import mido

SONGS = [  # file, bytes, tracks, ticks per quarter
    ("song1.mid", 21533, 32, 120),
    ("song2.mid", 34141, 14, 480),
    ("song3.mid", 78956, 6, 192),
]
MIN_SECONDS = 120.0
PERCUSSION = range(35, 82)          # GM percussion map, Acoustic Bass Drum .. Open Triangle
PITCHED = range(21, 109)            # a piano's range; nothing sensible sounds outside it
SOUNDFONTS = ["/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"]
RATE = 22050
MIN_RMS = 0.01                      # whole song, full scale = 1.0
SILENT_RMS = 0.0005                 # one-second window counted as silence
MAX_SILENCE = 2                     # seconds of silence allowed inside the song


def vlq(data, pos, end):
    value = 0
    for _ in range(4):
        if pos >= end:
            raise ValueError("variable-length number runs past the end of the chunk")
        b = data[pos]
        pos += 1
        value = (value << 7) | (b & 0x7F)
        if not b & 0x80:
            return value, pos
    raise ValueError("variable-length number longer than 4 bytes at offset %d" % pos)


def walk_track(data, pos, end):
    """Parse one MTrk body; return the number of events. Raises ValueError on faults."""
    status = None
    events = 0
    while pos < end:
        start = pos
        _, pos = vlq(data, pos, end)
        if pos >= end:
            raise ValueError("delta time without an event at offset %d" % start)
        b = data[pos]
        if b == 0xFF:
            if pos + 2 > end:
                raise ValueError("meta event cut off at offset %d" % pos)
            kind = data[pos + 1]
            length, pos = vlq(data, pos + 2, end)
            pos += length
            if pos > end:
                raise ValueError("meta event 0x%02X runs past the chunk" % kind)
            status = None
            events += 1
            if kind == 0x2F:
                if length != 0:
                    raise ValueError("End of Track with length %d" % length)
                if pos != end:
                    raise ValueError("%d bytes after End of Track" % (end - pos))
                return events
            continue
        if b in (0xF0, 0xF7):
            length, pos = vlq(data, pos + 1, end)
            pos += length
            status = None
            events += 1
            continue
        if b & 0x80:
            if b >= 0xF0:
                raise ValueError("system message 0x%02X inside a track at offset %d" % (b, pos))
            status = b
            pos += 1
        elif status is None:
            raise ValueError("data byte 0x%02X without a status at offset %d" % (b, pos))
        size = 1 if status >> 4 in (0xC, 0xD) else 2
        if pos + size > end:
            raise ValueError("channel event cut off at offset %d" % pos)
        if any(x & 0x80 for x in data[pos:pos + size]):
            raise ValueError("status byte where data was expected at offset %d" % pos)
        pos += size
        events += 1
    raise ValueError("track ends without End of Track")


def check_layout(data, ntracks, tpq):
    errors = []
    if data[:4] != b"MThd" or len(data) < 14:
        return ["no MThd header"]
    hlen, fmt, ntrks, div = struct.unpack(">IHHH", data[4:14])
    if hlen != 6:
        errors.append("MThd length %d, expected 6" % hlen)
    if fmt != 1:
        errors.append("format %d, expected 1" % fmt)
    if ntrks != ntracks:
        errors.append("%d tracks in MThd, expected %d" % (ntrks, ntracks))
    if div != tpq:
        errors.append("%d ticks per quarter, expected %d" % (div, tpq))
    pos, found = 8 + hlen, 0
    while pos < len(data):
        if pos + 8 > len(data):
            errors.append("%d trailing bytes after the last chunk" % (len(data) - pos))
            break
        tag, length = data[pos:pos + 4], struct.unpack(">I", data[pos + 4:pos + 8])[0]
        if tag != b"MTrk":
            errors.append("chunk %r at offset %d, expected MTrk" % (tag, pos))
            break
        if pos + 8 + length > len(data):
            errors.append("track %d claims %d bytes, only %d left"
                          % (found + 1, length, len(data) - pos - 8))
            break
        try:
            walk_track(data, pos + 8, pos + 8 + length)
        except ValueError as e:
            errors.append("track %d: %s" % (found + 1, e))
        found += 1
        pos += 8 + length
    if found != ntrks:
        errors.append("MThd says %d tracks, the file holds %d" % (ntrks, found))
    return errors


def check_music(mid):
    """Note pairing, percussion, ranges. Returns (errors, summary)."""
    errors = []
    for i, track in enumerate(mid.tracks):
        if not track or track[-1].type != "end_of_track":
            errors.append("track %d does not end with End of Track" % (i + 1))
        if sum(1 for m in track if m.type == "end_of_track") != 1:
            errors.append("track %d has more than one End of Track" % (i + 1))
    sounding = {}
    velocities = []
    notes = 0
    tick = 0
    for msg in mido.merge_tracks(mid.tracks):
        tick += msg.time
        if msg.type not in ("note_on", "note_off"):
            continue
        key = (msg.channel, msg.note)
        on = msg.type == "note_on" and msg.velocity > 0
        if on:
            notes += 1
            velocities.append(msg.velocity)
            if key in sounding:
                errors.append("channel %d note %d struck again at tick %d while sounding"
                              % (key[0] + 1, key[1], tick))
            sounding[key] = tick
            ok = PERCUSSION if msg.channel == 9 else PITCHED
            if msg.note not in ok:
                errors.append("channel %d note %d at tick %d is outside %s"
                              % (msg.channel + 1, msg.note, tick,
                                 "the GM percussion map" if msg.channel == 9 else "range 21..108"))
        elif key in sounding:
            del sounding[key]
        else:
            errors.append("note-off without note-on: channel %d note %d at tick %d"
                          % (key[0] + 1, key[1], tick))
    for (ch, note), t in sorted(sounding.items()):
        errors.append("stuck note: channel %d note %d from tick %d never ends" % (ch + 1, note, t))
    if notes == 0:
        errors.append("no notes at all")
    elif max(velocities) < 60:
        errors.append("loudest note has velocity %d; the song would be very quiet"
                      % max(velocities))
    if len(errors) > 20:
        errors = errors[:20] + ["... and %d more" % (len(errors) - 20)]
    return errors, notes


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a RIFF WAVE file")
    pos, fmt, pcm = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            pcm = body
        pos += 8 + size + (size & 1)
    if fmt is None or pcm is None:
        raise ValueError("WAV without fmt or data chunk")
    codec, channels, rate, _, _, bits = fmt
    if codec != 1 or bits != 16:
        raise ValueError("WAV is not 16-bit PCM (codec %d, %d bits)" % (codec, bits))
    samples = array.array("h")
    samples.frombytes(pcm[:len(pcm) // 2 * 2])
    if sys.byteorder == "big":
        samples.byteswap()
    return samples, channels, rate


def check_audio(path, seconds, soundfont, tmp):
    wav = os.path.join(tmp, os.path.basename(path) + ".wav")
    run = subprocess.run(["fluidsynth", "-ni", "-F", wav, "-r", str(RATE), soundfont, path],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
    if run.returncode != 0 or not os.path.exists(wav):
        return ["fluidsynth failed: %s" % run.stderr.decode(errors="replace").strip()[-300:]], ""
    try:
        samples, channels, rate = read_wav(wav)
    except ValueError as e:
        return ["rendered audio: %s" % e], ""
    frames = len(samples) // channels
    length = frames / rate
    errors = []
    if length + 1.0 < seconds:
        errors.append("audio lasts %.1f s, the song %.1f s" % (length, seconds))
    window = rate * channels
    silent_run, longest, at = 0, 0, 0
    total = 0
    for w, start in enumerate(range(0, len(samples), window)):
        chunk = samples[start:start + window]
        sq = sum(map(operator.mul, chunk, chunk))
        total += sq
        rms = (sq / max(1, len(chunk))) ** 0.5 / 32768
        if rms < SILENT_RMS and w < int(seconds) - 1:
            silent_run += 1
            if silent_run > longest:
                longest, at = silent_run, w - silent_run + 1
        else:
            silent_run = 0
    rms = (total / max(1, len(samples))) ** 0.5 / 32768
    if rms < MIN_RMS:
        errors.append("audio RMS %.4f is below %.4f: the song is (nearly) silent" % (rms, MIN_RMS))
    if longest > MAX_SILENCE:
        errors.append("%d s of silence from %d s on" % (longest, at))
    return errors, "audio %.1f s, RMS %.4f (%.1f dBFS)" % (length, rms,
                                                        20 * math.log10(max(rms, 1e-9)))


def main(argv):
    args = argv[1:]
    audio = "--audio" in args
    args = [a for a in args if a != "--audio"]
    if len(args) > 1 or any(a.startswith("-") for a in args):
        print("usage: check_songs.py [--audio] [SONGDIR]", file=sys.stderr)
        return 2
    folder = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                               "..", "content", "songs")
    soundfont = None
    if audio:
        fonts = [os.environ["SOUNDFONT"]] if os.environ.get("SOUNDFONT") else SOUNDFONTS
        soundfont = next((p for p in fonts if os.path.exists(p)), None)
        if soundfont is None or shutil.which("fluidsynth") is None:
            print("check_songs.py: --audio needs fluidsynth and one of %s" % ", ".join(fonts),
                  file=sys.stderr)
            return 1
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        for name, size, ntracks, tpq in SONGS:
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError as e:
                print("%s: cannot read: %s" % (name, e.strerror))
                failed = True
                continue
            errors = []
            if len(data) != size:
                errors.append("%d bytes, expected %d" % (len(data), size))
            errors += check_layout(data, ntracks, tpq)
            seconds, notes, extra = 0.0, 0, ""
            if not errors:
                try:
                    mid = mido.MidiFile(path)
                except Exception as e:         # mido raises several types on bad files
                    errors.append("mido cannot read it: %s" % e)
                else:
                    seconds = mid.length
                    more, notes = check_music(mid)
                    errors += more
                    if seconds < MIN_SECONDS:
                        errors.append("plays %.1f s, at least %.0f s expected"
                                      % (seconds, MIN_SECONDS))
            if not errors and audio:
                more, extra = check_audio(path, seconds, soundfont, tmp)
                errors += more
            for e in errors:
                print("%s: %s" % (name, e))
            failed |= bool(errors)
            print("%s: %s, %d bytes, %d tracks, %d ticks/quarter, %d notes, %.1f s%s"
                  % (name, "FAIL" if errors else "ok", len(data), ntracks, tpq, notes, seconds,
                     ", " + extra if extra else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
