#!/usr/bin/python3
"""The issue's HTML edition, made by tools/html_edition.py, checked page by page.

    html_edition_test.py SOURCE_DIR WORK_DIR

Each article's page holds the article's text exactly (its bytes decoded from Windows-1250,
byte 2 as U+263B, CR LF as LF); on the articles the reader truncates, what stands before
the set-apart part of every line is what the reader shows in its 84 cells; the pages pass
tidy's check without a warning; they are in Polish, with landmarks and a viewport; the
contents link every article; the archives beside them are the issue's own.
"""
import html.parser
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


class Page(html.parser.HTMLParser):
    """The text inside id="tekst", the text of that part which is not set apart as past the
    reader's edge, the tags seen and the links."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.depth = 0            # >0 while inside id="tekst"
        self.cut_depth = 0        # >0 while inside class="za-krawedzia"
        self.text, self.shown = [], []
        self.tags, self.links, self.html_lang = set(), [], None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.add(tag)
        if tag == "html":
            self.html_lang = a.get("lang")
        if tag == "a" and "href" in a:
            self.links.append(a["href"])
        if self.depth:
            self.depth += 1
            if self.cut_depth:
                self.cut_depth += 1
            elif "za-krawedzia" in a.get("class", "").split():
                self.cut_depth = 1
        elif a.get("id") == "tekst":
            self.depth = 1

    def handle_endtag(self, tag):
        if self.depth:
            self.depth -= 1
            if self.cut_depth:
                self.cut_depth -= 1

    def handle_data(self, data):
        if self.depth:
            self.text.append(data)
            if not self.cut_depth:
                self.shown.append(data)


def parse(path):
    p = Page()
    with open(path, encoding="utf-8") as f:
        p.feed(f.read())
    p.close()
    return p


def expected_lines(source, k):
    with open(os.path.join(source, "content", "texts", "article%02d.txt" % k), "rb") as f:
        data = f.read()
    return data.decode("cp1250").replace("\x02", "\u263b").split("\r\n")


def reader_row(line):
    """What the reader's truncate mode shows of a line: its cells up to the 84th, a TAB
    counted as eight (one that starts on the 84th cell is still shown)."""
    column = 0
    for n, ch in enumerate(line):
        column += 1
        if column > 84:
            return line[:n]
        if ch == "\t":
            column += 7
    return line


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    source, work = argv[1], argv[2]
    out = os.path.join(work, "tekst")
    made = subprocess.run([sys.executable, os.path.join(source, "tools", "html_edition.py"), source, out],
                          capture_output=True, text=True)
    if made.returncode != 0:
        print("html_edition failed:\n" + made.stderr)
        return 1
    faults = []
    truncated = {6, 8}
    pages = ["index.html", "koniec.html"] + ["artykul-%02d.html" % k for k in range(15)]
    for k in range(15):
        p = parse(os.path.join(out, "artykul-%02d.html" % k))
        want = expected_lines(source, k)
        got = "".join(p.text).split("\n")
        if got != want:
            first = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]), min(len(got), len(want)))
            faults.append("article %02d: its page's text differs from the article from line %d: %r against %r"
                          % (k, first + 1, got[first] if first < len(got) else None,
                             want[first] if first < len(want) else None))
            continue
        shown = "".join(p.shown).split("\n")
        rows = [reader_row(l) for l in want] if k in truncated else want
        if shown != rows:
            first = next(i for i in range(len(rows)) if shown[i] != rows[i])
            faults.append("article %02d, line %d: shown in full before the cut %r, the reader shows %r"
                          % (k, first + 1, shown[first], rows[first]))
        if k in truncated and shown == want:
            faults.append("article %02d: no line is set apart past the reader's edge" % k)
    for name in pages:
        path = os.path.join(out, name)
        p = parse(path)
        if p.html_lang != "pl":
            faults.append("%s: html lang is %r, not 'pl'" % (name, p.html_lang))
        for tag in ("main", "nav", "footer", "h1", "title"):
            if tag not in p.tags:
                faults.append("%s: no <%s>" % (name, tag))
        with open(path, encoding="utf-8") as f:
            page = f.read()
        if 'name="viewport"' not in page:
            faults.append("%s: no viewport" % name)
        if "F2 zapisuje artykul" not in page.split("<footer>")[-1]:
            faults.append("%s: the footer's line is not in the footer" % name)
        for href in p.links:
            if not re.match(r"[a-z]+:|\.\./", href) and not os.path.exists(os.path.join(out, href)):
                faults.append("%s: the link %s leads nowhere" % (name, href))
        try:
            checked = subprocess.run(["tidy", "-q", "-e", "-utf8", path], capture_output=True, text=True)
        except FileNotFoundError:
            print("html_edition_test: the HTML checker tidy is not installed (sh scripts/setup.sh test)")
            return 1
        if checked.returncode != 0:
            faults.append("%s: tidy (exit %d):\n%s" % (name, checked.returncode, checked.stderr.strip()))
    index = parse(os.path.join(out, "index.html"))
    for k in range(15):
        if "artykul-%02d.html" % k not in index.links:
            faults.append("the contents do not link article %02d" % k)
    for k, name in ((8, "procek.rar"), (11, "monitor.rar")):
        with open(os.path.join(source, "content", "archives", name), "rb") as f:
            original = f.read()
        try:
            with open(os.path.join(out, name), "rb") as f:
                copied = f.read()
        except OSError:
            copied = None
        if copied != original:
            faults.append("%s beside the pages is not the issue's archive" % name)
        if name not in parse(os.path.join(out, "artykul-%02d.html" % k)).links:
            faults.append("article %02d's page has no link to %s" % (k, name))
    for f in faults:
        print(f)
    print("%d pages checked, %d faults" % (len(pages), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
