#!/usr/bin/env python3
"""Writes a sample image share for Orva: scanned request forms named as the laboratory names them.

Layout under each share (sub-directory mask "****....": the first four characters of the request):
  <share>/noimage.png                      shown when a request has no images
  <share>/secure.png                       shown for a protected request
  <share>/1234/12345678~A01.tif            three-page request form, CCITT G4, 300 dpi, A4
  <share>/1234/12345678~B01.jpg            a photograph
  <share>/1234/12345678~C01.png            a label scan
  <share>/1234/1234567~A01.tif             another request whose number is a prefix of the first
  <share>/8765/87654321~A01.tif            a further request
  <share>/8765/87654321~M01.scm            a scrolling message shown with it
  <share>/8765/87654321~M02.cms            a credit message (lines rolling upward)
  <share>/2468/24681357~A01.tif            forms as other programs write them: a fax page (Group 3
                                           2-D, 204 x 196 dpi) and a 16-bit gray page
  <share>/2468/24681357~B01.tif            a two-page BigTIFF
  <share>/2468/24681357~C01.tif            a colour picture with transparency (RGB and alpha)
  <share>/2468/24681357~D01.tif            two tiled G4 pages
  <share>/2468/24681357~E01.wmf            a specimen sketch as a Windows metafile (placeable WMF)
  <share>/2468/24681357~F01.emf            a cut-up diagram as an enhanced metafile (EMF)
and, with --alternate, <alternate>/5555/55550001~A01.png, found only in the second source.

Needs ImageMagick's "convert" and libtiff's "tiffcp". Usage: make_image_share.py SHARE [--alternate DIR]
"""

import argparse
import os
import struct
import subprocess
import sys

A4 = (2480, 3508)  # pixels at 300 dpi


# The pictures are drawn side by side (an A4 page takes seconds); finish() waits for them all, then
# joins the pages of each TIFF into its file.
RUNNING = []
JOINS = []


def run(args):
    RUNNING.append((subprocess.Popen(["convert"] + args), args[-1]))


def wait_all():
    failed = [path for proc, path in RUNNING if proc.wait() != 0]
    RUNNING.clear()
    if failed:
        raise SystemExit("convert failed for " + ", ".join(failed))


def finish():
    wait_all()
    for page_files, path in JOINS:
        run(page_files + ["-units", "PixelsPerInch", "-density", "300", "-compress", "Group4", path])
    wait_all()
    for page_files, _ in JOINS:
        for page_file in page_files:
            os.remove(page_file)


def form_page(request, page, pages, path_hint):
    """ImageMagick drawing arguments of one request-form page (black on white)."""
    w, h = A4
    draw = ["-size", "%dx%d" % (w, h), "xc:white", "-fill", "none", "-stroke", "black", "-strokewidth", "6",
            "-draw", "rectangle 150,150 %d,%d" % (w - 150, h - 150),
            "-draw", "line 150,560 %d,560" % (w - 150)]
    for i in range(14):
        y = 760 + i * 180
        draw += ["-strokewidth", "3", "-draw", "line 250,%d %d,%d" % (y, w - 250, y)]
    draw += ["-stroke", "none", "-fill", "black", "-pointsize", "110",
             "-annotate", "+260+330", "PATHOLOGY REQUEST FORM",
             "-pointsize", "80", "-annotate", "+260+480", "Request %s" % request,
             "-annotate", "+%d+480" % (w - 900), "Page %d of %d" % (page, pages),
             "-pointsize", "60", "-annotate", "+270+740", "Clinical details:",
             "-annotate", "+270+3300", "Specimen: %s" % path_hint]
    return draw


def write_tiff(path, request, pages=3):
    """Each page is drawn on its own, side by side with the rest; finish() joins them."""
    tiff = ["-units", "PixelsPerInch", "-density", "300", "-monochrome", "-compress", "Group4"]
    page_files = ["%s.page%d.tif" % (path, p) for p in range(1, pages + 1)]
    for p, page_file in enumerate(page_files, 1):
        run(form_page(request, p, pages, "biopsy") + tiff + [page_file])
    JOINS.append((page_files, path))


def write_foreign(folder, request):
    """Forms of several kinds in one file, a BigTIFF and a picture with an alpha, as fax software,
    scanners and other programs write them (tiffcp joins and converts, as such programs do)."""
    w, h = 1728, 2200  # a fax page at 204 x 196 dpi
    page = os.path.join(folder, "%s.page.png" % request)
    draw = ["-size", "%dx%d" % (w, h), "xc:white", "-fill", "none", "-stroke", "black", "-strokewidth", "4",
            "-draw", "rectangle 100,100 %d,%d" % (w - 100, h - 100)]
    for i in range(12):
        draw += ["-draw", "line 180,%d %d,%d" % (500 + i * 130, w - 180, 500 + i * 130)]
    draw += ["-stroke", "none", "-fill", "black", "-pointsize", "70", "-annotate", "+180+250",
             "PATHOLOGY REQUEST FORM (fax)", "-pointsize", "50", "-annotate", "+180+380", "Request %s" % request,
             "-type", "bilevel", page]
    subprocess.run(["convert"] + draw, check=True)
    parts = [os.path.join(folder, "%s.%s.tif" % (request, n)) for n in ("fax", "gray")]
    g4 = os.path.join(folder, "%s.g4.tif" % request)
    subprocess.run(["convert", page, "-units", "PixelsPerInch", "-density", "204x196", "-compress", "Group4", g4],
                   check=True)
    subprocess.run(["tiffcp", "-c", "g3:2d", g4, parts[0]], check=True)
    subprocess.run(["convert", page, "-resize", "50%", "-colorspace", "Gray", "-depth", "16", "-compress", "lzw",
                    parts[1]], check=True)
    subprocess.run(["tiffcp"] + parts + [os.path.join(folder, "%s~A01.tif" % request)], check=True)
    subprocess.run(["tiffcp", "-8", g4, g4, os.path.join(folder, "%s~B01.tif" % request)], check=True)
    subprocess.run(["convert", "-size", "900x600", "gradient:#3060c0-#f0d040", "-alpha", "set", "-channel", "A",
                    "-fx", "i < w/2 ? 1 : 0.4", "+channel", "-depth", "8", "-compress", "lzw",
                    os.path.join(folder, "%s~C01.tif" % request)], check=True)
    subprocess.run(["tiffcp", "-t", "-w", "256", "-l", "256", "-c", "g4", g4, g4,
                    os.path.join(folder, "%s~D01.tif" % request)], check=True)
    for part in parts + [g4, page]:
        os.remove(part)
    write_wmf(os.path.join(folder, "%s~E01.wmf" % request), request)
    write_emf(os.path.join(folder, "%s~F01.emf" % request), request)


def colorref(rgb):
    return struct.pack("<4B", rgb[0], rgb[1], rgb[2], 0)


def write_wmf(path, request):
    """A specimen sketch as drawing programs write a placeable Windows metafile: 1600 x 1000 logical
    units at 400 an inch, an outline, the specimen (an ellipse), section lines and a caption."""
    records = []

    def rec(function, params=b""):
        records.append(struct.pack("<IH", (6 + len(params)) // 2, function) + params)

    def pen(style, width, rgb):
        rec(0x02FA, struct.pack("<Hhh", style, width, 0) + colorref(rgb))

    def brush(rgb):
        rec(0x02FC, struct.pack("<H", 0) + colorref(rgb) + struct.pack("<H", 0))

    def select(index):
        rec(0x012D, struct.pack("<H", index))

    def delete(index):
        rec(0x01F0, struct.pack("<H", index))

    rec(0x0103, struct.pack("<H", 8))  # anisotropic mapping
    rec(0x020B, struct.pack("<hh", 0, 0))  # window origin (y, x)
    rec(0x020C, struct.pack("<hh", 1000, 1600))  # window extent (y, x)
    rec(0x0102, struct.pack("<H", 1))  # transparent text background
    pen(0, 8, (32, 32, 32))
    select(0)
    brush((250, 246, 236))
    select(1)
    rec(0x041B, struct.pack("<4h", 980, 1580, 20, 20))  # outline (bottom, right, top, left)
    delete(1)
    brush((214, 140, 130))
    select(1)
    rec(0x0418, struct.pack("<4h", 760, 1200, 260, 400))  # the specimen
    delete(1)
    pen(2, 4, (40, 60, 160))  # dotted section lines
    select(2)
    for x in (600, 800, 1000):
        rec(0x0325, struct.pack("<H4h", 2, x, 220, x, 800))
    rec(0x0209, colorref((20, 20, 20)))  # text colour
    face = b"DejaVu Sans".ljust(32, b"\0")
    rec(0x02FB, struct.pack("<5h8B", -56, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0) + face)
    select(1)
    caption = ("Specimen %s" % request).encode()
    if len(caption) % 2:
        caption += b" "
    rec(0x0521, struct.pack("<H", len(caption)) + caption + struct.pack("<hh", 900, 120))
    records.append(struct.pack("<IH", 3, 0))
    body = b"".join(records)
    header = struct.pack("<HHHIHIH", 1, 9, 0x0300, (18 + len(body)) // 2, 3,
                         max(len(r) for r in records) // 2, 0)
    placeable = struct.pack("<IH4hHI", 0x9AC6CDD7, 0, 0, 0, 1600, 1000, 400, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", placeable):
        checksum ^= word
    with open(path, "wb") as f:
        f.write(placeable + struct.pack("<H", checksum) + header + body)


def write_emf(path, request):
    """A cut-up diagram as an enhanced metafile: 800 x 500 device pixels (at 96 dpi), cassettes as
    coloured blocks, joined by a line."""
    records = []

    def rec(kind, params=b""):
        records.append(struct.pack("<II", kind, 8 + len(params)) + params)

    rec(38, struct.pack("<IIii", 1, 0, 3, 0) + colorref((30, 30, 30)))  # pen 1
    rec(37, struct.pack("<I", 1))
    colours = [(244, 240, 230), (90, 150, 200), (200, 120, 60), (120, 180, 100), (180, 90, 160)]
    boxes = [(10, 10, 790, 490), (60, 160, 220, 340), (240, 160, 400, 340), (420, 160, 580, 340),
             (600, 160, 760, 340)]
    for colour, box in zip(colours, boxes):
        rec(39, struct.pack("<II", 2, 0) + colorref(colour) + struct.pack("<I", 0))  # brush 2
        rec(37, struct.pack("<I", 2))
        rec(43, struct.pack("<4i", *box))
        rec(40, struct.pack("<I", 2))
    rec(39, struct.pack("<II", 2, 0) + colorref((220, 200, 170)) + struct.pack("<I", 0))
    rec(37, struct.pack("<I", 2))
    rec(42, struct.pack("<4i", 330, 40, 470, 130))  # the block the cassettes came from
    rec(40, struct.pack("<I", 2))
    points = [(140, 250), (320, 250), (500, 250), (680, 250)]
    rec(87, struct.pack("<4iI", 140, 250, 680, 250, len(points)) + b"".join(struct.pack("<hh", *p) for p in points))
    rec(14, struct.pack("<III", 0, 16, 20))
    body = b"".join(records)
    size = 108 + len(body)
    header = struct.pack("<II4i4iIIIIHHIII2i2iIII2I", 1, 108, 0, 0, 799, 499, 0, 0, 21166, 13229, 0x464D4520,
                         0x10000, size, len(records) + 1, 3, 0, 0, 0, 0, 1920, 1080, 508, 286, 0, 0, 0,
                         508000, 286000)
    with open(path, "wb") as f:
        f.write(header + body)


def write_jpeg(path, request):
    run(["-size", "1200x900", "gradient:#f4d9c6-#a0524a", "-fill", "#7a2e3a", "-draw", "circle 600,450 600,150",
         "-fill", "white", "-pointsize", "48", "-annotate", "+40+870", "Request %s - macroscopy" % request,
         "-quality", "85", path])


def write_png(path, text, colour="#204080"):
    run(["-size", "1200x500", "xc:white", "-fill", colour, "-draw", "rectangle 20,20 1180,480",
         "-fill", "white", "-pointsize", "72", "-annotate", "+70+280", text, path])


def write_messages(folder, request):
    """A scrolling and a credit message file for the request (Windows colour numbers 0x00BBGGRR)."""
    with open(os.path.join(folder, "%s~M01.scm" % request), "wb") as f:
        f.write(b"/fc|16777215/fh|-28/fn|DejaVu Sans/fs|/ft|1000/bc|8388608/sp|0/sm|"
                b"Request %s: urgent - frozen section booked for 14:30/eo|" % request.encode())
    with open(os.path.join(folder, "%s~M02.cms" % request), "wb") as f:
        f.write(b"\r\n".join([b"Credits", b"65535", b"-22", b"DejaVu Sans", b"", b"0000", b"0", b"0",
                              b"Request %s" % request.encode(), b"Specimen received 09:12",
                              b"Grossed by the duty biomedical scientist", b"Reported by the consultant", b""]))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("share")
    p.add_argument("--alternate")
    a = p.parse_args()
    share = a.share

    def say(text):
        print("  " + text, flush=True)

    for d in ("1234", "8765", "2468"):
        os.makedirs(os.path.join(share, d), exist_ok=True)
    say("drawing the forms of requests 12345678, 1234567 and 87654321 (A4 pages at 300 dpi)")
    write_png(os.path.join(share, "noimage.png"), "No images for this request", "#606060")
    write_png(os.path.join(share, "secure.png"), "Protected request", "#a02020")
    write_tiff(os.path.join(share, "1234", "12345678~A01.tif"), "12345678")
    write_jpeg(os.path.join(share, "1234", "12345678~B01.jpg"), "12345678")
    write_png(os.path.join(share, "1234", "12345678~C01.png"), "Label 12345678")
    write_tiff(os.path.join(share, "1234", "1234567~A01.tif"), "1234567", pages=1)
    write_tiff(os.path.join(share, "8765", "87654321~A01.tif"), "87654321", pages=2)
    write_messages(os.path.join(share, "8765"), "87654321")
    say("writing request 24681357's forms as fax software and scanners write them")
    write_foreign(os.path.join(share, "2468"), "24681357")
    if a.alternate:
        os.makedirs(os.path.join(a.alternate, "5555"), exist_ok=True)
        write_png(os.path.join(a.alternate, "5555", "55550001~A01.png"), "Label 55550001")
    say("joining the pages of each multi-page form")
    finish()
    return 0


if __name__ == "__main__":
    sys.exit(main())
