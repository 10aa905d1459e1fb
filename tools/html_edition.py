#!/usr/bin/python3
"""Write the issue as plain HTML pages, to read beside the reader or without it.

    html_edition.py SOURCE_DIR OUT_DIR

Reads the stored texts in SOURCE_DIR/content/texts (Windows-1250, CR LF), the articles'
truncate flags and attachments from the reader's own table (SOURCE_DIR/reader/content.cpp)
and the archives from SOURCE_DIR/content/archives, and writes into OUT_DIR:

    index.html           the table of contents
    artykul-NN.html      article NN (00 to 14), one page each
    koniec.html          the closing credits
    styl.css             one style sheet for all of them
    procek.rar, ...      the archives that F2 writes beside their articles

Every character of an article is on its page, in order: prose paragraphs reflow, and
every block that holds a listing, a table or a drawing stays a monospaced block with its
lines as the reader lays them out.  On the two articles the reader cuts at 84 cells, the
part of a line past the cut is kept but set apart.  A TAB is eight blank cells wherever it
stands, as in the reader.  The control byte 0x02 is shown as the face it stands for (U+263B).

Refuses plainly (exit 1, nothing written) a missing or malformed text, a table of contents
that does not name fifteen articles, a reader table it cannot read, a missing archive.
"""
import html
import os
import re
import shutil
import sys

ARTICLES = 15
CELLS = 84
STANDINS = {0x02: "\u263b"}          # the smiling face that byte 2 is in the article that uses it
UNDEFINED = {0x81, 0x83, 0x88, 0x90, 0x98}


class EditionError(Exception):
    pass


def decode(data, name):
    """The text's lines, decoded from Windows-1250, after the same checks as the build's."""
    out = []
    for i, b in enumerate(data):
        if b == 0x0D and data[i + 1:i + 2] != b"\n":
            raise EditionError(f"{name}: a CR not followed by LF at byte {i}")
        if b == 0x0A and (i == 0 or data[i - 1] != 0x0D):
            raise EditionError(f"{name}: an LF without CR at byte {i}")
        if b == 0:
            raise EditionError(f"{name}: a NUL byte inside the text at byte {i}")
        if b in UNDEFINED:
            raise EditionError(f"{name}: byte 0x{b:02X} at byte {i} is undefined in Windows-1250")
        if b < 0x20 and b not in (0x09, 0x0A, 0x0D) and b not in STANDINS:
            raise EditionError(f"{name}: control byte 0x{b:02X} at byte {i} has no form to show")
    text = "".join(STANDINS.get(b, None) or bytes([b]).decode("cp1250") for b in data)
    return text.split("\r\n")


def read_text(source, name):
    path = os.path.join(source, "content", "texts", name + ".txt")
    try:
        with open(path, "rb") as f:
            return decode(f.read(), name + ".txt")
    except OSError as e:
        raise EditionError(f"cannot read {path}: {e.strerror}") from None


def read_reader_table(source):
    """{k: (truncate, attachment name or None)} from the reader's table of articles."""
    path = os.path.join(source, "reader", "content.cpp")
    try:
        with open(path, encoding="utf-8") as f:
            code = f.read()
    except OSError as e:
        raise EditionError(f"cannot read {path}: {e.strerror}") from None
    table = {}
    for m in re.finditer(r'article\(article(\d\d)_text,\s*([01])(?:,\s*"([^"]+)")?', code):
        table[int(m.group(1))] = (m.group(2) == "1", m.group(3))
    if sorted(table) != list(range(ARTICLES)):
        raise EditionError(f"{path}: the table of articles names {len(table)} of the {ARTICLES} articles")
    return table


def toc_entries(lines):
    """(title, author) for each line of the table of contents: a title, a run of dots, the author."""
    entries = []
    for n, line in enumerate(lines):
        m = re.fullmatch(r"(.*?\S) \.{2,} (\S.*)", line)
        if not m:
            raise EditionError(f"toc.txt: line {n + 1} is not a title, a run of dots and an author: {line!r}")
        entries.append((m.group(1), m.group(2)))
    if len(entries) != ARTICLES + 1:
        raise EditionError(f"toc.txt: {len(entries)} lines, the issue needs {ARTICLES + 1}")
    return entries


def cells(ch):
    return 8 if ch == "\t" else 1


def line_html(line, truncate):
    """One line of a monospaced block.  A TAB keeps its character but is drawn eight cells
    wide; past the 84th cell of a truncated article the rest of the line is set apart."""
    out, column, cut = [], 0, False
    for ch in line:
        column += 1
        if truncate and not cut and column > CELLS:
            out.append('<span class="za-krawedzia">')
            cut = True
        if ch == "\t":
            column += 7
            out.append('<span class="tab">\t</span>')
        else:
            out.append(html.escape(ch, quote=False))
    if cut:
        out.append("</span>")
    return "".join(out)


LIST_MARK = re.compile(r"[-*>] ")


def is_prose(block):
    """A paragraph of running text: every line starts at the margin with a word, none holds a
    run of spaces or looks like code, and at most its first line is a list item."""
    for n, line in enumerate(block):
        if len(line) > CELLS or line[:1] in (" ", "\t", "#", "{", "}", "|", "+", "<", ">", "@", ":"):
            return False
        if "  " in line or "\t" in line or line.rstrip().endswith((";", "{", "}", ":=")):
            return False
        if n > 0 and LIST_MARK.match(line):
            return False
        if re.fullmatch(r"[-=_*#. ]+", line):
            return False
    return True


def is_heading(block):
    return (len(block) == 2 and block[0][:1] not in (" ", "") and re.fullmatch(r"-+|=+", block[1]) is not None
            and len(block[1]) == len(block[0]))


def is_heading_line(line):
    """A heading on a line of its own: capitals ("7. A JEŚLI CISZA?") or a numbered section ("3.3. Mnozenie")."""
    if len(line) > 60 or line[:1] in (" ", "\t", "-", ">", "*"):
        return False
    if re.fullmatch(r"\d+(\.\d+)+\.? \S.*", line) and not line.endswith("."):
        return True
    letters = [c for c in line if c.isalpha()]
    return len(letters) >= 3 and all(c.isupper() for c in letters)


def body_html(lines, truncate):
    """The article's lines as HTML whose text is exactly the lines joined by LF."""
    parts, k = [], 0
    while k < len(lines):
        if lines[k] == "":
            parts.append("\n" if k < len(lines) - 1 else "")
            k += 1
            continue
        end = k
        while end < len(lines) and lines[end] != "":
            end += 1
        block = lines[k:end]
        sep = "\n" if end < len(lines) else ""
        if is_heading(block):
            parts.append(f'<h2>{html.escape(block[0], quote=False)}\n<span class="kreska" aria-hidden="true">'
                         f'{block[1]}</span></h2>{sep}')
        elif len(block) > 1 and is_heading_line(block[0]) and is_prose(block[1:]):
            parts.append(f"<h2>{html.escape(block[0], quote=False)}</h2>\n<p>"
                         + "\n".join(html.escape(l, quote=False) for l in block[1:]) + "</p>" + sep)
        elif len(block) == 1 and is_heading_line(block[0]):
            parts.append(f"<h2>{html.escape(block[0], quote=False)}</h2>{sep}")
        elif is_prose(block):
            parts.append("<p>" + "\n".join(html.escape(l, quote=False) for l in block) + "</p>" + sep)
        else:
            # A block wider than a phone scrolls sideways there; the keyboard can reach it too.
            wide = ' tabindex="0"' if max(sum(cells(c) for c in l) for l in block) > 40 else ""
            parts.append(f"<pre{wide}>" + "\n".join(line_html(l, truncate) for l in block) + "</pre>" + sep)
        k = end
    return "".join(parts)


STYLE = """\
html { background: #0b0b12; color: #e8e8e8; }
body { margin: 0 auto; max-width: 48rem; padding: 0 1rem 2rem; font: 1.0625rem/1.55 Georgia, serif; }
a { color: #8fc3ff; }
a:visited { color: #c6a4ff; }
header, nav, footer { font-family: system-ui, sans-serif; font-size: 0.95rem; }
header { padding-top: 1rem; }
nav ul { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: 0.5rem 1.5rem; }
h1 { font-size: 1.6rem; line-height: 1.25; margin: 1rem 0 0.25rem; }
h2 { font-size: 1.15rem; margin: 1.5rem 0 0.5rem; }
.kreska { display: none; }
.autor { margin-top: 0; color: #b8b8b8; }
.tekst { white-space: normal; }
pre { font: 0.8rem/1.35 "DejaVu Sans Mono", "Liberation Mono", Consolas, monospace; overflow-x: auto;
      background: #15151f; padding: 0.5rem; margin: 1rem -0.5rem; tab-size: 8; }
pre .tab { display: inline-block; width: 8ch; tab-size: 8; white-space: pre; }
.za-krawedzia { color: #8a8a8a; border-left: 1px dotted #8a8a8a; }
.uwaga { font-size: 0.9rem; color: #b8b8b8; }
ol.spis { padding-left: 2rem; }
ol.spis li { margin: 0.4rem 0; }
footer { margin-top: 2rem; border-top: 1px solid #333; padding-top: 0.75rem; color: #ffe066;
         font-family: "DejaVu Sans Mono", monospace; }
@media (max-width: 30rem) { body { font-size: 1rem; } pre { font-size: 0.7rem; } }
"""


def page(title, description, nav, main, footer):
    return f"""<!DOCTYPE html>
<html lang="pl">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{html.escape(title)}</title>
<meta name="description" content="{html.escape(description)}">
<link rel="stylesheet" href="styl.css">
</head>
<body>
<header><p><a href="index.html">{html.escape(ISSUE)}</a></p></header>
<nav aria-label="Nawigacja po numerze">
<ul>
{nav}
</ul>
</nav>
<main>
{main}
</main>
<footer><p>{html.escape(footer)}</p></footer>
</body>
</html>
"""


ISSUE = "Brenvald #7"


def link(href, text, rel=None):
    rel_attr = f' rel="{rel}"' if rel else ""
    return f'<li><a href="{href}"{rel_attr}>{html.escape(text)}</a></li>'


def article_name(k):
    return f"artykul-{k:02d}.html"


def build(source, out):
    global ISSUE
    title_lines = read_text(source, "title")
    ISSUE = title_lines[0] or ISSUE
    footer = read_text(source, "footer")[0].strip()
    entries = toc_entries(read_text(source, "toc"))
    credits = read_text(source, "credits")
    table = read_reader_table(source)
    articles = [read_text(source, f"article{k:02d}") for k in range(ARTICLES)]
    archives = {}
    for k, (_, name) in table.items():
        if name:
            path = os.path.join(source, "content", "archives", name)
            if not os.path.isfile(path):
                raise EditionError(f"article {k:02d}'s archive {path} is missing")
            archives[k] = (name, path, os.path.getsize(path))

    pages = {}
    items = []
    for k in range(ARTICLES):
        t, a = entries[k]
        items.append(f'<li><a href="{article_name(k)}">{html.escape(t)}</a> <span class="autor">({html.escape(a)})</span></li>')
    end_title, end_author = entries[ARTICLES]
    items.append(f'<li><a href="koniec.html">{html.escape(end_title)}</a> '
                 f'<span class="autor">({html.escape(end_author)})</span></li>')
    downloads = "".join(f'<li><a href="{n}" download type="application/x-rar-compressed">{n}</a> '
                        f'({size} bajtów, do artykułu „{html.escape(entries[k][0])}”)</li>\n'
                        for k, (n, _, size) in sorted(archives.items()))
    index_main = (f"<h1>{html.escape(ISSUE)}: spis treści</h1>\n"
                  f'<ol class="spis" start="0">\n' + "\n".join(items) + "\n</ol>\n"
                  f"<h2>Archiwa</h2>\n<ul>\n{downloads}</ul>\n"
                  '<p class="uwaga">Tekstowe wydanie numeru: te same artykuły co w czytniku, '
                  'z listingami i tabelami w stałej szerokości. '
                  '<a href="../index.html">Czytnik</a> pokazuje je z muzyką i grafiką.</p>')
    pages["index.html"] = page(f"{ISSUE}: spis treści", f"{ISSUE}, spis treści: piętnaście artykułów dla programistów.",
                               link("../index.html", "Czytnik") + "\n" + link(article_name(0), "Pierwszy artykuł"),
                               index_main, footer)

    for k in range(ARTICLES):
        t, a = entries[k]
        truncate, _ = table[k]
        nav = [link("index.html", "Spis treści", "contents")]
        if k > 0:
            nav.append(link(article_name(k - 1), "Poprzedni: " + entries[k - 1][0], "prev"))
        nav.append(link(article_name(k + 1) if k + 1 < ARTICLES else "koniec.html",
                        "Następny: " + (entries[k + 1][0] if k + 1 < ARTICLES else end_title), "next"))
        notes = ""
        if truncate:
            notes += ('<p class="uwaga">Czytnik obcina linie tego artykułu po 84. znaku; tu są całe, '
                      'a ich dalszy ciąg jest wyszarzony.</p>\n')
        if k in archives:
            n, _, size = archives[k]
            notes += (f'<p class="uwaga">Do artykułu: <a href="{n}" download type="application/x-rar-compressed">'
                      f'{n}</a> ({size} bajtów).</p>\n')
        main = (f"<article>\n<h1>{html.escape(t)}</h1>\n<p class=\"autor\">{html.escape(a)}</p>\n{notes}"
                f'<div class="tekst" id="tekst">{body_html(articles[k], truncate)}</div>\n</article>')
        pages[article_name(k)] = page(f"{t} ({a}) - {ISSUE}", f"{ISSUE}: {t}, autor: {a}.", "\n".join(nav), main,
                                      footer)

    credits_main = (f"<article>\n<h1>{html.escape(end_title)}</h1>\n"
                    f'<div class="tekst" id="tekst"><pre>'
                    + "\n".join(line_html(l, False) for l in credits) + "</pre></div>\n</article>")
    pages["koniec.html"] = page(f"{end_title} - {ISSUE}", f"{ISSUE}: twórcy numeru.",
                                link("index.html", "Spis treści", "contents") + "\n"
                                + link(article_name(ARTICLES - 1), "Poprzedni: " + entries[ARTICLES - 1][0], "prev"),
                                credits_main, footer)

    # Everything is made before anything is written: bad input leaves OUT_DIR as it was.
    try:
        os.makedirs(out, exist_ok=True)
        for name, text in pages.items():
            with open(os.path.join(out, name), "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
        with open(os.path.join(out, "styl.css"), "w", encoding="utf-8") as f:
            f.write(STYLE)
        for n, path, _ in archives.values():
            shutil.copyfile(path, os.path.join(out, n))
    except OSError as e:
        raise EditionError(f"cannot write into {out}: {e.strerror}") from None


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        build(argv[1], argv[2])
    except EditionError as e:
        sys.stderr.write(f"html_edition: {e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
