#!/usr/bin/env python3
"""Prints real pages with tomewise-print-pdf and checks the PDFs with poppler's tools.

Usage: smoke_test.py PATH-TO-tomewise-print-pdf
(TW_KEEP_PRINT_TEST=1 keeps the temporary folder for a look at the PDFs.)

The pages lie in a temporary folder whose name holds '#', '%', a space and a non-ASCII letter,
so the file address only works when it is percent-encoded and decoded correctly.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import urllib.parse
import zlib

PRINTER = sys.argv[1]
SECTION_ID = "0123456789ABCDEF0123456789ABCDEF"  # a topic identifier, as the manual uses them
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)
    return condition


def png(width, height, rgb):
    """A PNG of one colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    row = b"\x00" + bytes(rgb) * width
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


def run(args, env_extra=None):
    env = dict(os.environ)
    env.update(env_extra or {})
    return subprocess.run([PRINTER] + args, capture_output=True, text=True, timeout=300, env=env)


def print_page(folder, page, pdf, env_extra=None, extra_args=()):
    """Prints with the browser-style command line the PDF export builds."""
    url = "file://" + urllib.parse.quote(os.path.join(folder, page))
    args = ["--headless", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
            "--disable-print-preview", "--kiosk-printing",
            "--user-data-dir=" + os.path.join(folder, "profile"),
            "--print-to-pdf=" + pdf, *extra_args, url]
    return run(args, env_extra)


def tool(*args):
    return subprocess.run(list(args), capture_output=True, text=True, check=True).stdout


def page_size_pts(pdf):
    match = re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", tool("pdfinfo", pdf))
    return (float(match.group(1)), float(match.group(2))) if match else (0.0, 0.0)


def near(actual, expected, tolerance=2.0):
    return all(abs(a - e) <= tolerance for a, e in zip(actual, expected))


def first_word_box(pdf, word):
    """(page, xMin, yMin) of the first occurrence of a word, from pdftotext's bounding boxes."""
    html = tool("pdftotext", "-bbox", pdf, "-")
    page = 0
    for line in html.splitlines():
        if "<page " in line:
            page += 1
        match = re.search(r'<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>', line)
        if match and match.group(3) == word:
            return page, float(match.group(1)), float(match.group(2))
    return None


def pixel_colours(pdf, page, dpi=20):
    """The set of colours on a rendered page (poppler's PPM output, parsed here)."""
    data = subprocess.run(["pdftoppm", "-r", str(dpi), "-f", str(page), "-l", str(page), pdf],
                          capture_output=True, check=True).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    pixels = data[header.end():]
    return {tuple(pixels[i:i + 3]) for i in range(0, len(pixels), 3)}


def link_annotations(pdf):
    """Dictionaries of the link annotations in the raw PDF (Chromium writes them uncompressed)."""
    raw = open(pdf, "rb").read()
    return [m.group(0).decode("latin-1") for m in re.finditer(rb"<<(?:(?!<<|>>).)*?/Subtype\s*/Link(?:(?!>>).)*>>",
                                                             raw, re.S)]


def test_page_with_heading_image_and_link(folder):
    os.makedirs(os.path.join(folder, "assets", "images"))
    with open(os.path.join(folder, "assets", "images", "swatch.png"), "wb") as f:
        f.write(png(40, 30, (200, 40, 40)))
    with open(os.path.join(folder, "assets", "images", "far away.png"), "wb") as f:
        f.write(png(50, 20, (40, 40, 200)))
    with open(os.path.join(folder, "page.html"), "w", encoding="utf-8") as f:
        f.write(f"""<!doctype html>
<html><head><meta charset="utf-8"><title>Smoke</title>
<style>
@page {{ size: A5 landscape; margin: 15mm; }}
html, body {{ margin: 0; }}
h1 {{ margin-top: 0; }}
.band {{ background: #00ff00; height: 40px; }}
</style></head>
<body>
<section id="intro"><h1>Introduction Größe</h1>
<p>Jump to <a href="#{SECTION_ID}">the details</a>.</p>
<div class="band"></div>
<img src="assets/images/swatch.png" width="40" height="30" alt="swatch">
</section>
<section id="{SECTION_ID}" style="break-before: page"><h2>Details</h2><p>Second page.</p>
<div style="height: 6000px"></div>
<img src="assets/images/far%20away.png" loading="lazy" width="50" height="20" alt="far away">
</section>
</body></html>
""")
    pdf = os.path.join(folder, "out.pdf")
    result = print_page(folder, "page.html", pdf)
    if not check(result.returncode == 0, f"printing failed with {result.returncode}: {result.stderr}"):
        return
    check(result.stderr.strip() == "", "a successful print says nothing on stderr: " + result.stderr)
    check(open(pdf, "rb").read(5) == b"%PDF-", "the output is a PDF")

    info = tool("pdfinfo", pdf)
    check(re.search(r"Pages:\s+\d\d\b", info) is not None, "many pages:\n" + info)
    size = page_size_pts(pdf)
    check(near(size, (595.3, 419.5)), f"A5 landscape from @page, got {size}")

    text = tool("pdftotext", pdf, "-")
    check("Introduction Größe" in text and "Details" in text and "Second page." in text,
          "both headings and the text: " + text)
    box = first_word_box(pdf, "Introduction")
    # 15 mm is 42.5 pt; the engine's own default margin would put the word elsewhere.
    check(box is not None and box[0] == 1 and abs(box[1] - 42.5) < 3 and abs(box[2] - 42.5) < 8,
          f"the @page margin places the first heading at 15 mm: {box}")

    images = tool("pdfimages", "-list", pdf)
    check(re.search(r"^\s*1\s+\d+\s+image\s+40\s+30\s", images, re.M) is not None,
          "the 40x30 image on page 1:\n" + images)
    check(re.search(r"^\s*\d+\s+\d+\s+image\s+50\s+20\s", images, re.M) is not None,
          "the lazily loaded 50x20 image far down:\n" + images)

    colours = pixel_colours(pdf, 1)
    check(any(g > 200 and r < 60 and b < 60 for r, g, b in colours), "the green band's background is printed")

    links = link_annotations(pdf)
    internal = [a for a in links if re.search(r"/Dest\s*/" + SECTION_ID, a) or "/GoTo" in a]
    check(len(internal) == 1, f"one internal link annotation, found: {links}")
    dests = tool("pdfinfo", "-dests", pdf)
    check(re.search(r"^\s*2\s+\[.*\]\s+\"" + SECTION_ID + "\"", dests, re.M) is not None,
          "the link's destination is the second page:\n" + dests)


def test_manual_page_rule(folder):
    """The manual's own rule: size auto, margin 0, and a margin of 20 px on html and body."""
    with open(os.path.join(folder, "manual.html"), "w", encoding="utf-8") as f:
        f.write("""<!doctype html>
<html><head><meta charset="utf-8"><title>Manual</title>
<style>
@page {
  size: auto;
  margin: 0mm;
}
html, body { margin: 20px; }
</style></head><body><h1>Manual</h1></body></html>
""")
    for locale, expected, name in (("C", (595.3, 841.9), "A4"), ("en_US.UTF-8", (612, 792), "Letter")):
        pdf = os.path.join(folder, f"manual {name}.pdf")
        result = print_page(folder, "manual.html", pdf, {"LC_ALL": locale})
        if not check(result.returncode == 0, f"manual ({locale}) failed: {result.stderr}"):
            continue
        size = page_size_pts(pdf)
        check(near(size, expected), f"size auto gives {name} in locale {locale}, got {size}")
        box = first_word_box(pdf, "Manual")
        # 20 px + 20 px = 30 pt from the paper's edge when the page margin really is 0.
        check(box is not None and abs(box[1] - 30) < 3, f"margin 0 puts the heading 30 pt in: {box}")


def test_page_sizes(folder):
    cases = [
        ("size: 100mm 150mm; margin: 10mm", (283.5, 425.2)),
        ("size: 8.5in 11in; margin: 0.5in", (612, 792)),
        ("size: letter landscape", (792, 612)),
        ("size: landscape", (841.9, 595.3)),
        ("size: nonsense", (595.3, 841.9)),
    ]
    for index, (rule, expected) in enumerate(cases):
        page = f"size{index}.html"
        with open(os.path.join(folder, page), "w", encoding="utf-8") as f:
            f.write(f"<!doctype html><style>@page {{ {rule} }}</style><p>Size {index}</p>")
        pdf = os.path.join(folder, f"size{index}.pdf")
        result = print_page(folder, page, pdf, {"LC_ALL": "C"})
        if check(result.returncode == 0, f"'{rule}' failed: {result.stderr}"):
            size = page_size_pts(pdf)
            check(near(size, expected), f"'{rule}' gives {expected}, got {size}")


def test_failures(folder):
    with open(os.path.join(folder, "page.html"), "w", encoding="utf-8") as f:
        f.write("<!doctype html><p>Never printed</p>")
    pdf = os.path.join(folder, "never.pdf")
    cases = [
        ("a missing page", print_page(folder, "missing.html", pdf), 3),
        ("no --print-to-pdf", run(["--headless", "file://" + urllib.parse.quote(folder) + "/page.html"]), 2),
        ("no page", run(["--print-to-pdf=" + pdf]), 2),
        ("a web address", run(["--print-to-pdf=" + pdf, "https://example.com/"]), 2),
        ("a missing output folder",
         run(["--print-to-pdf=" + os.path.join(folder, "no such folder", "x.pdf"), os.path.join(folder, "page.html")]),
         4),
        ("a time-out", print_page(folder, "page.html", pdf, extra_args=["--timeout=1"]), 5),
    ]
    for name, result, code in cases:
        check(result.returncode == code, f"{name}: exit {code} expected, got {result.returncode}")
        check(result.stderr.startswith("tomewise-print-pdf: "), f"{name}: a clear message on stderr: {result.stderr!r}")
    check(not os.path.exists(pdf), "no PDF is left by a failed print")


def main():
    base = tempfile.mkdtemp(prefix="tw print #1 100% é ")
    passed = failed = 0
    try:
        for test in (test_page_with_heading_image_and_link, test_manual_page_rule, test_page_sizes, test_failures):
            folder = os.path.join(base, test.__name__)
            os.makedirs(folder)
            before = len(failures)
            test(folder)
            ok = len(failures) == before
            passed, failed = passed + ok, failed + (not ok)
            print(("ok   " if ok else "FAIL ") + test.__name__)
    finally:
        if not os.environ.get("TW_KEEP_PRINT_TEST"):
            shutil.rmtree(base, ignore_errors=True)
        else:
            print("kept " + base)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
