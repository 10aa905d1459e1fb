#!/usr/bin/python3
"""Compile a plain-text song score into a Standard MIDI File (format 1).

    midi_compile.py SCORE -o OUT.mid     compile one score
    midi_compile.py SCORE                compile and report, write nothing
    midi_compile.py -v SCORE ...         also list the bytes every track takes

The score format is described in content/songs/README.md.  In short:

    title "Song"            header lines: key and value
    tempo 124
    time 4/4
    ticks 120
    size 21533              exact file size; the gap is filled with text events
    fill "greetings ..."    text the filler is cut from
    pattern riff            a named piece of music, used as $riff
      a2/8 a3 g3 a3 | ...
    end
    track "Bass" channel=2 program=39 vol=100 pan=64
      $riff*4 $riff+5*2 |
    end

The first track written is the conductor track: it has no channel and holds the
tempo, time signature, copyright, markers and the size filler.  Every error is
reported as FILE:LINE: message and the exit status is 1.
"""
import os
import re
import sys

NOTE_RE = re.compile(r"^([a-g])(#|b)?(-?\d)$")
NOTE_BASE = {"c": 0, "d": 2, "e": 4, "f": 5, "g": 7, "a": 9, "b": 11}

DRUMS = {
    "kick2": 35, "kick": 36, "rim": 37, "snare": 38, "clap": 39, "snare2": 40,
    "tomfl": 41, "hhc": 42, "tomfl2": 43, "hhp": 44, "tomlo": 45, "hho": 46,
    "tommid": 47, "tommid2": 48, "crash": 49, "tomhi": 50, "ride": 51,
    "china": 52, "rbell": 53, "tamb": 54, "splash": 55, "cowbell": 56,
    "crash2": 57, "vslap": 58, "ride2": 59, "bongohi": 60, "bongolo": 61,
    "congamute": 62, "congahi": 63, "congalo": 64, "timbhi": 65, "timblo": 66,
    "agogohi": 67, "agogolo": 68, "cabasa": 69, "shaker": 70, "whistle": 71,
    "whistle2": 72, "guiro": 73, "guiro2": 74, "claves": 75, "wbhi": 76,
    "wblo": 77, "cuica": 78, "cuica2": 79, "triangle": 80, "triangle2": 81,
}

CC_ALIASES = {"mod": 1, "vol": 7, "pan": 10, "expr": 11, "sustain": 64,
              "rev": 91, "cho": 93}
META_TEXT = {"text": 0x01, "marker": 0x06, "lyric": 0x05, "cue": 0x07}

TOKEN_RE = re.compile(r'''
    (?P<ws>\s+)
  | (?P<open>\[)
  | (?P<close>\](?:/[0-9.t+]+)?(?:@\d+)?)
  | (?P<gopen>\()
  | (?P<gclose>\)(?:\*\d+)?)
  | (?P<bar>\|)
  | (?P<word>[^\s\[\]()|"]+(?:"[^"]*")?)
  | (?P<bad>.)
''', re.X)


class ScoreError(Exception):
    def __init__(self, line, msg):
        super().__init__(msg)
        self.line = line
        self.msg = msg


class Token:
    __slots__ = ("kind", "text", "line")

    def __init__(self, kind, text, line):
        self.kind, self.text, self.line = kind, text, line


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def ascii_text(s, line):
    try:
        return s.encode("ascii")
    except UnicodeEncodeError:
        raise ScoreError(line, "text %r is not plain ASCII" % s)


def tokenize(text, line):
    toks = []
    pos = 0
    while pos < len(text):
        m = TOKEN_RE.match(text, pos)
        kind = m.lastgroup
        if kind == "bad":
            if m.group() == '"':
                raise ScoreError(line, "quoted text must follow key= (e.g. marker=\"Intro\")")
            raise ScoreError(line, "unexpected character %r" % m.group())
        if kind != "ws":
            if kind == "word" and m.group().count('"') == 1:
                raise ScoreError(line, "unterminated quoted text in %r" % m.group())
            toks.append(Token(kind, m.group(), line))
        pos = m.end()
    return toks


def split_header(rest, line):
    """Split 'NAME key=value ...' where NAME may be quoted."""
    rest = rest.strip()
    if rest.startswith('"'):
        end = rest.find('"', 1)
        if end < 0:
            raise ScoreError(line, "unterminated quoted name")
        name, rest = rest[1:end], rest[end + 1:]
    else:
        parts = rest.split(None, 1)
        if not parts:
            raise ScoreError(line, "missing name")
        name, rest = parts[0], parts[1] if len(parts) > 1 else ""
    opts = {}
    for item in rest.split():
        if "=" not in item:
            raise ScoreError(line, "expected key=value, got %r" % item)
        k, v = item.split("=", 1)
        if k in opts:
            raise ScoreError(line, "%s given twice" % k)
        opts[k] = v
    return name, opts


def parse_int(text, line, what, lo, hi):
    try:
        v = int(text, 10)
    except ValueError:
        raise ScoreError(line, "%s must be a whole number, got %r" % (what, text))
    if not lo <= v <= hi:
        raise ScoreError(line, "%s %d is outside %d..%d" % (what, v, lo, hi))
    return v


def unquote(text, line, what):
    text = text.strip()
    if len(text) < 2 or text[0] != '"' or text[-1] != '"' or '"' in text[1:-1]:
        raise ScoreError(line, "%s must be one quoted text" % what)
    return text[1:-1]


class Score:
    HEADER_KEYS = ("title", "tempo", "time", "ticks", "size", "fill", "copyright")

    def __init__(self):
        self.head = {}
        self.head_line = {}
        self.patterns = {}
        self.tracks = []   # (name, opts, tokens, line)


def parse(text):
    sc = Score()
    block = None          # ("pattern", name, tokens, line) or ("track", ...)
    for lineno, raw in enumerate(text.split("\n"), 1):
        line = strip_comment(raw)
        s = line.strip()
        if not s:
            continue
        word = s.split(None, 1)[0]
        rest = s[len(word):].strip()
        if block is not None:
            if s == "end":
                kind, name, opts, toks, start = block
                if kind == "pattern":
                    sc.patterns[name] = toks
                else:
                    sc.tracks.append((name, opts, toks, start))
                block = None
            elif word in ("pattern", "track"):
                raise ScoreError(lineno, "'%s' inside a block; the block from line %d lacks 'end'"
                                 % (word, block[4]))
            else:
                block[3].extend(tokenize(s, lineno))
            continue
        if word == "pattern":
            name, opts = split_header(rest, lineno)
            if opts:
                raise ScoreError(lineno, "a pattern takes no options")
            if not re.match(r"^[A-Za-z_][A-Za-z0-9_]*$", name):
                raise ScoreError(lineno, "bad pattern name %r" % name)
            if name in sc.patterns:
                raise ScoreError(lineno, "pattern %r defined twice" % name)
            block = ("pattern", name, None, [], lineno)
        elif word == "track":
            name, opts = split_header(rest, lineno)
            block = ("track", name, opts, [], lineno)
        elif word in Score.HEADER_KEYS:
            if word in sc.head:
                raise ScoreError(lineno, "%s given twice" % word)
            if not rest:
                raise ScoreError(lineno, "%s needs a value" % word)
            sc.head[word] = rest
            sc.head_line[word] = lineno
        elif s == "end":
            raise ScoreError(lineno, "'end' without a pattern or track")
        else:
            raise ScoreError(lineno, "unknown header %r (known: %s, pattern, track)"
                             % (word, ", ".join(Score.HEADER_KEYS)))
    if block is not None:
        raise ScoreError(block[4], "%s %r has no 'end'" % (block[0], block[1]))
    return sc


def strip_comment(raw):
    """A comment starts at '#' at the start of a line or after a blank (c#4 is a note)."""
    inq = False
    for i, ch in enumerate(raw):
        if ch == '"':
            inq = not inq
        elif ch == "#" and not inq and (i == 0 or raw[i - 1] in " \t"):
            return raw[:i]
    return raw


class Compiler:
    def __init__(self, sc):
        self.sc = sc
        h, hl = sc.head, sc.head_line
        for key in ("tempo", "time", "ticks"):
            if key not in h:
                raise ScoreError(1, "the score needs a '%s' header line" % key)
        self.tpq = parse_int(h["ticks"], hl["ticks"], "ticks", 24, 960)
        self.tempo = self.parse_tempo(h["tempo"], hl["tempo"])
        m = re.match(r"^(\d+)/(1|2|4|8|16)$", h["time"])
        if not m:
            raise ScoreError(hl["time"], "time must look like 4/4, got %r" % h["time"])
        self.num, self.den = int(m.group(1)), int(m.group(2))
        if not 1 <= self.num <= 32:
            raise ScoreError(hl["time"], "time signature numerator out of range")
        self.bar = self.tpq * 4 * self.num // self.den
        self.size = None
        if "size" in h:
            self.size = parse_int(h["size"], hl["size"], "size", 14, 1 << 30)
        self.fill = None
        if "fill" in h:
            self.fill = ascii_text(unquote(h["fill"], hl["fill"], "fill"), hl["fill"])
            if not self.fill:
                raise ScoreError(hl["fill"], "fill text is empty")
        if self.size is not None and self.fill is None:
            raise ScoreError(hl["size"], "size needs a fill text to pad with")

    def parse_tempo(self, text, line):
        try:
            bpm = float(text)
        except ValueError:
            raise ScoreError(line, "tempo must be beats per minute, got %r" % text)
        if not 20 <= bpm <= 400:
            raise ScoreError(line, "tempo %s is outside 20..400" % text)
        return int(round(60000000 / bpm))

    def bar_pos(self, t):
        return "bar %d beat %d" % (t // self.bar + 1, (t % self.bar) // (self.bar // self.num) + 1)

    def duration(self, text, line):
        total = 0
        for part in text.split("+"):
            m = re.match(r"^(1|2|4|8|16|32|64)(\.{0,2})(t?)$", part)
            if not m:
                raise ScoreError(line, "bad duration /%s (use 1 2 4 8 16 32 64, '.' dotted, "
                                       "'t' triplet, '+' to add)" % text)
            num = self.tpq * 4
            den = int(m.group(1))
            val = [num, den]
            if m.group(2) == ".":
                val = [num * 3, den * 2]
            elif m.group(2) == "..":
                val = [num * 7, den * 4]
            if m.group(3):
                val = [val[0] * 2, val[1] * 3]
            if val[0] % val[1]:
                raise ScoreError(line, "duration /%s is not a whole number of ticks at %d ticks "
                                       "per quarter" % (part, self.tpq))
            total += val[0] // val[1]
        return total

    # -- expanding a track body into timed events --------------------------------
    def expand(self, toks, st, out, stack):
        i = 0
        while i < len(toks):
            tk = toks[i]
            if tk.kind == "gopen":
                depth, j = 1, i + 1
                while j < len(toks) and depth:
                    if toks[j].kind == "gopen":
                        depth += 1
                    elif toks[j].kind == "gclose":
                        depth -= 1
                    j += 1
                if depth:
                    raise ScoreError(tk.line, "'(' is never closed")
                close = toks[j - 1]
                times = int(close.text[2:]) if len(close.text) > 1 else 1
                if times < 1:
                    raise ScoreError(close.line, "repeat count must be at least 1")
                for _ in range(times):
                    self.expand(toks[i + 1:j - 1], st, out, stack)
                i = j
                continue
            if tk.kind == "gclose":
                raise ScoreError(tk.line, "')' without '('")
            if tk.kind == "close":
                raise ScoreError(tk.line, "']' without '['")
            if tk.kind == "bar":
                if st["t"] % self.bar:
                    raise ScoreError(tk.line, "bar line falls at %s (off by %d ticks)"
                                     % (self.bar_pos(st["t"]), st["t"] % self.bar))
                i += 1
                continue
            if tk.kind == "open":
                j = i + 1
                notes = []
                while j < len(toks) and toks[j].kind == "word":
                    notes.append(toks[j])
                    j += 1
                if j >= len(toks) or toks[j].kind != "close":
                    raise ScoreError(tk.line, "chord '[' is not closed by ']'")
                if not notes:
                    raise ScoreError(tk.line, "empty chord")
                m = re.match(r"^\](?:/([0-9.t+]+))?(?:@(\d+))?$", toks[j].text)
                dur = self.duration(m.group(1), toks[j].line) if m.group(1) else st["dur"]
                vel = int(m.group(2)) if m.group(2) else st["vel"]
                st["dur"] = dur
                for n in notes:
                    if "/" in n.text or "@" in n.text:
                        raise ScoreError(n.line, "give the chord's length after ']', not on %r"
                                         % n.text)
                    self.note(n.text, n.line, st, dur, vel, out)
                st["t"] += dur
                i = j + 1
                continue
            self.word(tk, st, out, stack)
            i += 1

    def note(self, name, line, st, dur, vel, out):
        if name == "r":
            return
        pitch = self.pitch(name, line, st)
        if not 1 <= vel <= 127:
            raise ScoreError(line, "velocity %d is outside 1..127" % vel)
        if dur <= 0:
            raise ScoreError(line, "note without length")
        sound = max(1, dur * st["gate"] // 100)
        out.append(("note", st["t"], sound, pitch, vel, line))

    def pitch(self, name, line, st):
        if name in DRUMS:
            return DRUMS[name]
        m = NOTE_RE.match(name)
        if m:
            p = (int(m.group(3)) + 1) * 12 + NOTE_BASE[m.group(1)]
            p += {"#": 1, "b": -1, None: 0}[m.group(2)]
        elif re.match(r"^n\d+$", name):
            p = int(name[1:])
        else:
            raise ScoreError(line, "unknown note or drum %r" % name)
        p += st["tr"]
        if not 0 <= p <= 127:
            raise ScoreError(line, "note %s (transposed by %d) is outside MIDI range"
                             % (name, st["tr"]))
        return p

    def word(self, tk, st, out, stack):
        text, line = tk.text, tk.line
        if text.startswith("$"):
            m = re.match(r"^\$([A-Za-z_][A-Za-z0-9_]*)([+-]\d+)?(?:\*(\d+))?$", text)
            if not m:
                raise ScoreError(line, "bad pattern call %r (use $name, $name+5, $name*4)" % text)
            name = m.group(1)
            if name not in self.sc.patterns:
                raise ScoreError(line, "no pattern called %r" % name)
            if name in stack:
                raise ScoreError(line, "pattern %r uses itself" % name)
            shift = int(m.group(2) or 0)
            times = int(m.group(3) or 1)
            saved = st["tr"]
            st["tr"] = saved + shift
            for _ in range(times):
                self.expand(self.sc.patterns[name], st, out, stack + (name,))
            st["tr"] = saved
            return
        if text.startswith("@"):
            st["vel"] = parse_int(text[1:], line, "velocity", 1, 127)
            return
        if text.startswith("/"):
            st["dur"] = self.duration(text[1:], line)
            return
        if text.startswith("~"):
            self.sweep(text[1:], line, st, out)
            return
        if "=" in text:
            self.setting(text, line, st, out)
            return
        m = re.match(r"^([^/@*]+)(?:/([0-9.t+]+))?(?:@(\d+))?(?:\*(\d+))?$", text)
        if not m:
            raise ScoreError(line, "cannot read %r" % text)
        dur = self.duration(m.group(2), line) if m.group(2) else st["dur"]
        vel = int(m.group(3)) if m.group(3) else st["vel"]
        times = int(m.group(4)) if m.group(4) else 1
        if times < 1:
            raise ScoreError(line, "repeat count must be at least 1")
        st["dur"] = dur
        for _ in range(times):
            self.note(m.group(1), line, st, dur, vel, out)
            st["t"] += dur

    def setting(self, text, line, st, out):
        key, val = text.split("=", 1)
        if key in META_TEXT:
            out.append(("meta", st["t"], META_TEXT[key], ascii_text(unquote(val, line, key), line)))
        elif key == "gate":
            st["gate"] = parse_int(val, line, "gate", 1, 100)
        elif key == "vel":
            st["vel"] = parse_int(val, line, "velocity", 1, 127)
        elif key == "tempo":
            out.append(("tempo", st["t"], self.parse_tempo(val, line)))
        elif key == "prog":
            out.append(("prog", st["t"], parse_int(val, line, "program", 1, 128) - 1))
        elif key == "bend":
            out.append(("bend", st["t"], parse_int(val, line, "bend", -8192, 8191)))
        else:
            num = self.cc_number(key, line)
            out.append(("cc", st["t"], num, parse_int(val, line, key, 0, 127)))

    def cc_number(self, key, line):
        if key in CC_ALIASES:
            return CC_ALIASES[key]
        if re.match(r"^cc\d+$", key):
            return parse_int(key[2:], line, "controller", 0, 119)
        raise ScoreError(line, "unknown setting %r" % key)

    def sweep(self, text, line, st, out):
        m = re.match(r"^([a-z0-9]+)=(-?\d+):(-?\d+)/([0-9.t+]+)$", text)
        if not m:
            raise ScoreError(line, "bad sweep ~%s (use ~cc11=40:127/1 or ~bend=0:-4096/8)" % text)
        key, a, b = m.group(1), int(m.group(2)), int(m.group(3))
        length = self.duration(m.group(4), line)
        if key == "bend":
            lo, hi, kind, num = -8192, 8191, "bend", None
        else:
            lo, hi, kind, num = 0, 127, "cc", self.cc_number(key, line)
        for v in (a, b):
            if not lo <= v <= hi:
                raise ScoreError(line, "sweep value %d is outside %d..%d" % (v, lo, hi))
        step = max(1, self.tpq // 16)
        n = max(1, length // step)
        last = None
        for k in range(n + 1):
            t = st["t"] + (length * k) // n
            v = a + ((b - a) * k) // n if b >= a else a - ((a - b) * k) // n
            if v != last:
                out.append((kind, t, v) if kind == "bend" else (kind, t, num, v))
                last = v

    # -- building the file ---------------------------------------------------------
    def compile(self):
        sc = self.sc
        if not sc.tracks:
            raise ScoreError(1, "the score has no tracks")
        tracks = []
        channels = {}
        song_end = 0
        for idx, (name, opts, toks, line) in enumerate(sc.tracks):
            known = {"channel", "program", "vol", "pan", "rev", "cho", "vel", "gate", "delay",
                     "velscale"}
            for k in opts:
                if k not in known:
                    raise ScoreError(line, "unknown track option %r (known: %s)"
                                     % (k, ", ".join(sorted(known))))
            ch = None
            if "channel" in opts:
                ch = parse_int(opts["channel"], line, "channel", 1, 16) - 1
            elif idx != 0 and any(k in opts for k in ("program", "vol", "pan")):
                raise ScoreError(line, "track %r sets sound options but has no channel" % name)
            st = {"t": 0, "dur": self.tpq, "vel": 96, "gate": 100, "tr": 0}
            if "vel" in opts:
                st["vel"] = parse_int(opts["vel"], line, "vel", 1, 127)
            if "gate" in opts:
                st["gate"] = parse_int(opts["gate"], line, "gate", 1, 100)
            ev = []
            setup = []
            if ch is not None:
                if "program" in opts:
                    setup.append(("prog", 0, parse_int(opts["program"], line, "program", 1, 128) - 1))
                for key, num in (("vol", 7), ("pan", 10), ("rev", 91), ("cho", 93)):
                    if key in opts:
                        setup.append(("cc", 0, num, parse_int(opts[key], line, key, 0, 127)))
                prev = channels.get(ch)
                if prev is not None and setup and prev[1] != setup:
                    raise ScoreError(line, "track %r gives channel %d other sound settings than "
                                           "track %r" % (name, ch + 1, prev[0]))
                if prev is None or (setup and not prev[1]):
                    channels[ch] = (name, setup)
                ev.extend(setup)
            self.expand(toks, st, ev, ())
            if "delay" in opts:          # an echo: the same part, later
                shift = self.duration(opts["delay"], line)
                n = len(setup)
                ev = ev[:n] + [(e[0], e[1] + shift) + e[2:] for e in ev[n:]]
                st["t"] += shift
            if "velscale" in opts:
                pc = parse_int(opts["velscale"], line, "velscale", 1, 200)
                ev = [e[:4] + (max(1, min(127, e[4] * pc // 100)), e[5]) if e[0] == "note" else e
                      for e in ev]
            for e in ev:
                if e[0] in ("note", "cc", "prog", "bend") and ch is None:
                    raise ScoreError(e[-1] if e[0] == "note" else line,
                                     "track %r has no channel but plays notes or controls" % name)
                if e[0] == "tempo" and idx != 0:
                    raise ScoreError(line, "tempo changes belong in the first track")
            end = st["t"]
            for e in ev:
                if e[0] == "note":
                    end = max(end, e[1] + e[2])
            song_end = max(song_end, end)
            tracks.append((name, ch, ev, line))
        self.check_overlaps(tracks)
        self.song_end = song_end
        bodies = [self.encode(i, t, song_end, b"") for i, t in enumerate(tracks)]
        self.track_bytes = [8 + len(b) for b in bodies]
        total = 14 + sum(8 + len(b) for b in bodies)
        self.filler = 0
        if self.size is not None:
            gap = self.size - total
            if gap < 0:
                raise ScoreError(self.sc.head_line["size"],
                                 "the music alone is %d bytes, %d more than size %d"
                                 % (total, -gap, self.size))
            if gap:
                filler = self.make_filler(gap)
                bodies[0] = self.encode(0, tracks[0], song_end, filler)
                self.filler = gap
        data = bytearray(b"MThd" + (6).to_bytes(4, "big") + (1).to_bytes(2, "big")
                         + len(bodies).to_bytes(2, "big") + self.tpq.to_bytes(2, "big"))
        for b in bodies:
            data += b"MTrk" + len(b).to_bytes(4, "big") + b
        if self.size is not None and len(data) != self.size:
            raise AssertionError("filler arithmetic is off: %d != %d" % (len(data), self.size))
        self.tracks = tracks
        return bytes(data)

    def make_filler(self, gap):
        def event(n):          # a text event of n bytes: delta 0, FF 01, length, text
            for length in range(max(0, n - 8), n):
                if 3 + len(vlq(length)) + length == n:
                    return length
            return None

        def text(length, start):
            src = self.fill + b"  "
            reps = (start + length) // len(src) + 1
            return (src * reps)[start:start + length]

        one = event(gap)
        if one is not None:
            return b"\x00\xff\x01" + vlq(one) + text(one, 0)
        for first in range(4, gap - 3):
            a, b = event(first), event(gap - first)
            if a is not None and b is not None:
                return (b"\x00\xff\x01" + vlq(a) + text(a, 0)
                        + b"\x00\xff\x01" + vlq(b) + text(b, a))
        raise ScoreError(self.sc.head_line["size"],
                         "cannot fill a gap of %d bytes with text events (needs 4 or more); "
                         "lengthen a track name or text by a few bytes" % gap)

    def check_overlaps(self, tracks):
        by_key = {}
        for name, ch, ev, _ in tracks:
            for e in ev:
                if e[0] == "note":
                    by_key.setdefault((ch, e[3]), []).append((e[1], e[1] + e[2], name, e[5]))
        for (ch, pitch), notes in by_key.items():
            notes.sort()
            for a, b in zip(notes, notes[1:]):
                if a[2] != b[2] and b[0] < a[1]:
                    raise ScoreError(b[3], "track %r plays note %d on channel %d while track %r "
                                           "still holds it (%s)"
                                     % (b[2], pitch, ch + 1, a[2], self.bar_pos(b[0])))

    def encode(self, idx, track, song_end, filler):
        name, ch, ev, _ = track
        items = []   # (tick, order, seq, kind, payload)
        seq = 0

        def add(t, order, kind, payload):
            nonlocal seq
            items.append((t, order, seq, kind, payload))
            seq += 1

        if idx == 0 and "title" in self.sc.head:     # the sequence name
            name = unquote(self.sc.head["title"], self.sc.head_line["title"], "title")
        raw = ascii_text(name, track[3])
        head = [b"\xff\x03" + vlq(len(raw)) + raw]
        if idx == 0:
            h = self.sc.head
            if "copyright" in h:
                c = ascii_text(unquote(h["copyright"], self.sc.head_line["copyright"], "copyright"),
                               self.sc.head_line["copyright"])
                head.append(b"\xff\x02" + vlq(len(c)) + c)
        for hb in head:
            add(0, 0, "meta", hb)
        if filler:
            add(0, 1, "raw", filler)
        if idx == 0:
            dd = {1: 0, 2: 1, 4: 2, 8: 3, 16: 4}[self.den]
            add(0, 2, "meta", bytes([0xFF, 0x58, 4, self.num, dd, 24, 8]))
            add(0, 2, "meta", b"\xff\x51\x03" + self.tempo.to_bytes(3, "big"))
        # notes: resolve same-pitch overlaps inside the track by ending the older note
        notes = sorted((e for e in ev if e[0] == "note"), key=lambda e: (e[1], e[3]))
        sounding = {}
        offs = []
        for e in notes:
            _, t, d, p, v, line = e
            prev = sounding.get(p)
            if prev is not None and prev[0] == t:
                continue                              # same note twice in a chord
            if prev is not None and prev[1] > t:
                offs[prev[2]] = (t, p)
            sounding[p] = (t, t + d, len(offs))
            offs.append((t + d, p))
            add(t, 6, "on", (p, v))
        for t, p in offs:
            add(t, 3, "off", (p,))
        for e in ev:
            if e[0] == "meta":
                add(e[1], 2, "meta", bytes([0xFF, e[2]]) + vlq(len(e[3])) + e[3])
            elif e[0] == "tempo":
                add(e[1], 2, "meta", b"\xff\x51\x03" + e[2].to_bytes(3, "big"))
            elif e[0] == "prog":
                add(e[1], 4, "prog", (e[2],))
            elif e[0] == "cc":
                add(e[1], 5, "cc", (e[2], e[3]))
            elif e[0] == "bend":
                add(e[1], 5, "bend", (e[2],))
        items.sort(key=lambda x: (x[0], x[1], x[2]))
        out = bytearray()
        now = 0
        status = None
        for t, _, _, kind, payload in items:
            out += vlq(t - now)
            now = t
            if kind in ("meta", "raw"):
                if kind == "raw":
                    out.pop()          # the filler carries its own delta byte (0)
                out += payload
                status = None
                continue
            if kind in ("on", "off"):
                st, data = 0x90 | ch, bytes([payload[0], payload[1] if kind == "on" else 0])
            elif kind == "prog":
                st, data = 0xC0 | ch, bytes(payload)
            elif kind == "cc":
                st, data = 0xB0 | ch, bytes(payload)
            else:
                v = payload[0] + 8192
                st, data = 0xE0 | ch, bytes([v & 0x7F, v >> 7])
            if st != status:
                out.append(st)
                status = st
            out += data
        out += vlq(max(0, song_end - now)) + b"\xff\x2f\x00"
        return bytes(out)

    def seconds(self):
        changes = [(0, self.tempo)]
        for _, _, ev, _ in self.tracks:
            changes += [(e[1], e[2]) for e in ev if e[0] == "tempo"]
        changes.sort()
        sec, last_t, cur = 0.0, 0, self.tempo
        for t, tempo in changes:
            sec += (t - last_t) * cur / (self.tpq * 1e6)
            last_t, cur = t, tempo
        return sec + (self.song_end - last_t) * cur / (self.tpq * 1e6)


def report(comp):
    for (name, _, _, _), size in zip(comp.sc.tracks, comp.track_bytes):
        print("  %6d bytes  %s" % (size, name))


def main(argv):
    args = argv[1:]
    out_path = None
    verbose = "-v" in args
    args = [a for a in args if a != "-v"]
    if "-o" in args:
        i = args.index("-o")
        if i + 1 >= len(args):
            print("midi_compile.py: -o needs a file name", file=sys.stderr)
            return 2
        out_path = args[i + 1]
        del args[i:i + 2]
    if len(args) != 1 or args[0].startswith("-"):
        print("usage: midi_compile.py SCORE [-o OUT.mid] [-v]", file=sys.stderr)
        return 2
    path = args[0]
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        print("%s: cannot read: %s" % (path, e.strerror), file=sys.stderr)
        return 1
    try:
        text = raw.decode("ascii")
    except UnicodeDecodeError as e:
        line = raw[:e.start].count(b"\n") + 1
        print("%s:%d: error: byte 0x%02X is not ASCII" % (path, line, raw[e.start]),
              file=sys.stderr)
        return 1
    comp = None
    try:
        comp = Compiler(parse(text.replace("\r\n", "\n")))
        data = comp.compile()
    except ScoreError as e:
        print("%s:%d: error: %s" % (path, e.line, e.msg), file=sys.stderr)
        if verbose and comp is not None and hasattr(comp, "track_bytes"):
            report(comp)
        return 1
    if verbose:
        report(comp)
    notes = sum(1 for _, _, ev, _ in comp.tracks for e in ev if e[0] == "note")
    print("%s: %d bytes, %d tracks, %d ticks/quarter, %d notes, %.1f s, filler %d bytes"
          % (os.path.basename(path), len(data), len(comp.tracks), comp.tpq, notes,
             comp.seconds(), comp.filler))
    if out_path:
        tmp = out_path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, out_path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
