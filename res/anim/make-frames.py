#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Generate Tidvarn's busy animations (two series of 24 frames, 150 x 150, transparent).

    c/0.png .. c/23.png   clean / scan: a green disc with a broom, a ring of comets
                          turning around it and dust spiralling in.
    u/0.png .. u/23.png   uninstall: an open green parcel whose contents rise out of
                          it as small squares and fade away.

Every frame is written as an SVG into a temporary folder and rendered with
rsvg-convert (Debian package librsvg2-bin). The rendered frames of a series are then
re-encoded here as small 8-bit palette PNGs (with alpha) sharing one palette.
Each series is also rendered at twice the size (c/0@2x.png ..), which Qt takes on
screens scaled by 2; res/render-art.sh lists those in res/hidpi.qrc.
Standard library only; nothing else is needed.

Looping: the frames may be played as 0..23, but also cut short (0..19, 0..22).
Everything that moves is therefore built from evenly repeating patterns (a ring of
comets, streams of grains, rising squares) that advance a quarter of their spacing
per frame, and the sparkles shimmer on the same 4-frame beat. The picture repeats
exactly every 4 frames, so a loop of 20 or 24 frames is seamless and any other
length only skips a single step; there is no one-off event anywhere in the series.

Usage:  python3 res/anim/make-frames.py            (writes res/anim/c and res/anim/u)
        python3 res/anim/make-frames.py --keep-svg DIR   (also keeps the SVGs in DIR)
"""

import math
import os
import struct
import shutil
import subprocess
import sys
import tempfile
import zlib

SIZE = 150
FRAMES = 24
STEPS = 4          # the repeating patterns move 1/STEPS of their spacing per frame
CX = CY = 75.0

GREEN = "#27D086"
GREEN_DARK = "#1FB573"
GREEN_LIGHT = "#2FDA8F"
MIST = "#BCC5D6"   # pale grey-blue for dust


def f2(v):
    """Compact number formatting for the SVG text."""
    s = "%.2f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def polar(r, deg):
    a = math.radians(deg)
    return CX + r * math.sin(a), CY - r * math.cos(a)   # 0 deg = up, clockwise


def smooth(x):
    x = max(0.0, min(1.0, x))
    return x * x * (3 - 2 * x)


def sparkle(x, y, r, fill, opacity=1.0):
    """Four-pointed star with curved sides, centred on (x, y), reaching r."""
    k = r * 0.16
    d = ("M{x} {t} C{xk} {tk2} {xk2} {yk} {rr} {y} C{xk2} {yk2} {xk} {bk2} {x} {b} "
         "C{xmk} {bk2} {xmk2} {yk2} {ll} {y} C{xmk2} {yk} {xmk} {tk2} {x} {t} Z").format(
        x=f2(x), y=f2(y), t=f2(y - r), b=f2(y + r), ll=f2(x - r), rr=f2(x + r),
        xk=f2(x + k), xk2=f2(x + 2 * k), xmk=f2(x - k), xmk2=f2(x - 2 * k),
        yk=f2(y - k), yk2=f2(y + k), tk2=f2(y - 2 * k), bk2=f2(y + 2 * k))
    return '<path d="%s" fill="%s" fill-opacity="%s"/>' % (d, fill, f2(opacity))


def twinkle(frame, peak):
    """0..1 shimmer on the 4-frame beat, 1 at frames where frame % STEPS == peak."""
    return 0.5 + 0.5 * math.cos(2 * math.pi * ((frame - peak) % STEPS) / STEPS)


def svg_doc(body, defs=""):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="{s}" height="{s}" '
            'viewBox="0 0 {s} {s}"><defs>{d}</defs>{b}</svg>\n').format(s=SIZE, d=defs, b=body)


# --------------------------------------------------------------------------- clean

BROOM = """
<g transform="translate(75 76) scale(2.3) translate(-10 -10)">
  <g transform="rotate(38 10 10)" fill="#FFFFFF">
    <rect x="9.1" y="0" width="1.8" height="8" rx="0.9"/>
    <rect x="6.4" y="7.1" width="7.2" height="2.8" rx="1.1"/>
    <path d="M6.3 10.7 H8.2 L7.8 17.8 H5.5 A0.8 0.8 0 0 1 4.8 16.9 Z"/>
    <path d="M9.05 10.7 H10.95 L11.25 17.8 H8.75 Z"/>
    <path d="M11.8 10.7 H13.7 L15.2 16.9 A0.8 0.8 0 0 1 14.5 17.8 H12.2 Z"/>
  </g>
</g>"""

CLEAN_DEFS = """
<linearGradient id="disc" x1="0.2" y1="0" x2="0.8" y2="1">
  <stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/>
</linearGradient>""" % (GREEN_LIGHT, GREEN_DARK)


def clean_frame(frame):
    phase = (frame % STEPS) / STEPS          # 0, .25, .5, .75 -- repeats every 4 frames
    out = []

    # glow behind everything
    out.append('<circle cx="75" cy="75" r="62" fill="%s" fill-opacity="0.06"/>' % GREEN)

    # ring track
    ring_r = 49.0
    out.append('<circle cx="75" cy="75" r="%s" fill="none" stroke="%s" stroke-opacity="0.14" '
               'stroke-width="6"/>' % (f2(ring_r), GREEN))

    # comets: evenly spaced, each tail built from stacked arcs that all end at the
    # head -- shorter arcs are wider, so the tail tapers and fades without seams.
    comets = 6
    pitch = 360.0 / comets
    base = phase * pitch
    tail = 36.0                                  # degrees of tail behind the head
    layers = 9
    for c in range(comets):
        head = base + c * pitch
        hx, hy = polar(ring_r, head)
        for i in range(layers):
            frac = (layers - i) / layers         # 1 .. 1/layers of the tail length
            x0, y0 = polar(ring_r, head - tail * frac)
            w = 2.0 + 4.0 * (1 - frac)
            out.append('<path d="M%s %s A%s %s 0 0 1 %s %s" fill="none" stroke="%s" '
                       'stroke-opacity="0.26" stroke-width="%s" stroke-linecap="round"/>'
                       % (f2(x0), f2(y0), f2(ring_r), f2(ring_r), f2(hx), f2(hy),
                          GREEN, f2(w)))
        out.append('<circle cx="%s" cy="%s" r="3" fill="%s"/>' % (f2(hx), f2(hy), GREEN))

    # dust spiralling in towards the ring: ARMS spirals, PER_ARM grains each,
    # a grain moves 1/(STEPS*PER_ARM) of the path per frame.
    arms = 6
    per_arm = 2
    for a in range(arms):
        start = a * 360.0 / arms + 20
        colour = GREEN if a % 2 == 0 else MIST
        for k in range(per_arm):
            t = ((k + phase) / per_arm) % 1.0   # 0 = outer edge, 1 = reaches the ring
            r = 73 - 19 * t
            ang = start + 55 * t
            x, y = polar(r, ang)
            fade = smooth(t / 0.25) * smooth((1 - t) / 0.3)
            size = 1.2 + 1.6 * math.sin(math.pi * t)
            out.append('<circle cx="%s" cy="%s" r="%s" fill="%s" fill-opacity="%s"/>'
                       % (f2(x), f2(y), f2(size), colour, f2(0.85 * fade)))

    # centre disc with broom
    out.append('<circle cx="75" cy="77" r="33" fill="%s" fill-opacity="0.18"/>' % GREEN_DARK)
    out.append('<circle cx="75" cy="75" r="33" fill="url(#disc)"/>')
    out.append(BROOM)

    # sparkles, shimmering out of step with each other
    for (x, y, r, peak, colour) in ((116, 30, 9, 0, GREEN), (30, 40, 6.5, 1, GREEN),
                                    (122, 114, 7, 2, "#8EE2BB")):
        v = twinkle(frame, peak)
        out.append(sparkle(x, y, r * (0.68 + 0.32 * v), colour, 0.55 + 0.45 * v))
    # and a small one on the disc
    v = twinkle(frame, 3)
    out.append(sparkle(57, 57, 4.5 * (0.7 + 0.3 * v), "#FFFFFF", 0.6 + 0.4 * v))

    return svg_doc("".join(out), CLEAN_DEFS)


# ------------------------------------------------------------------------ uninstall

U_DEFS = """
<linearGradient id="left" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/>
</linearGradient>
<linearGradient id="right" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="%s"/><stop offset="1" stop-color="#18A466"/>
</linearGradient>
<linearGradient id="beam" gradientUnits="userSpaceOnUse" x1="0" y1="92" x2="0" y2="14">
  <stop offset="0" stop-color="%s" stop-opacity="0.22"/>
  <stop offset="1" stop-color="%s" stop-opacity="0"/>
</linearGradient>""" % (GREEN_LIGHT, GREEN, GREEN_DARK, GREEN_LIGHT, GREEN_LIGHT)

# the parcel: an open box seen from above-front, rim corners at
# (43,80) left, (75,68) back, (107,80) right and (75,92) front.

def box_back():
    """Everything of the parcel that is behind the rising squares."""
    return """
<ellipse cx="75" cy="131" rx="40" ry="7" fill="#4D506A" fill-opacity="0.08"/>
<g stroke-linejoin="round" stroke-width="2.5">
  <path d="M43 80 L75 68 L69 52 L37 64 Z" fill="#B5EFD3" stroke="#B5EFD3"/>
  <path d="M75 68 L107 80 L116 66 L84 54 Z" fill="#9FE8C6" stroke="#9FE8C6"/>
  <path d="M43 80 L75 68 L107 80 L75 92 Z" fill="#139B5E" stroke="#139B5E"/>
  <path d="M43 80 L75 68 L75 75 L52 83.6 Z" fill="#0F8A52" fill-opacity="0.6"/>
</g>"""


def box_front():
    """The parcel walls in front of the squares."""
    return """
<g stroke-linejoin="round" stroke-width="2.5">
  <path d="M43 80 L75 92 V124 L43 112 Z" fill="url(#left)" stroke="%s"/>
  <path d="M75 92 L107 80 V112 L75 124 Z" fill="url(#right)" stroke="%s"/>
  <path d="M43 80 L75 92 L64 104 L31 91 Z" fill="#A6EDCB" stroke="#A6EDCB"/>
  <path d="M75 92 L107 80 L120 90 L88 102 Z" fill="#8FE5BD" stroke="#8FE5BD"/>
</g>
<path d="M82 105.5 L98 99.5 V104 L82 110 Z" fill="#FFFFFF" fill-opacity="0.55"/>
""" % (GREEN, GREEN_DARK)


def uninstall_frame(frame):
    phase = (frame % STEPS) / STEPS
    out = [box_back()]
    # a soft column of light rising out of the opening
    out.append('<path d="M45 80 L75 69 L105 80 L75 91 Z M45 80 L36 14 H114 L105 80 Z" '
               'fill="url(#beam)"/>')

    # rising squares: each column holds PER_COL squares evenly spaced along its path;
    # the whole field repeats every STEPS frames.
    columns = [
        # x at start, sideways drift, height of travel, size, colour, offset
        (62, -16, 66, 8.0, GREEN, 0.00),
        (75, 2, 74, 9.0, GREEN_LIGHT, 0.50),
        (88, 14, 64, 7.0, GREEN, 0.25),
        (68, -5, 58, 5.5, MIST, 0.75),
        (82, 6, 70, 6.0, "#8EE2BB", 0.12),
        (55, -24, 50, 4.5, "#8EE2BB", 0.62),
        (95, 24, 52, 4.5, MIST, 0.37),
    ]
    per_col = 2
    behind = []
    for (x0, drift, height, size, colour, offset) in columns:
        for k in range(per_col):
            t = ((k + offset + phase) / per_col) % 1.0
            # start just inside the rim, rise with a slight ease-out, drift sideways
            y = 84 - height * (1 - (1 - t) ** 1.6)
            x = x0 + drift * t * t
            fade = smooth(t / 0.12) * smooth((1 - t) / 0.45)
            s = size * (1 - 0.55 * t)
            rot = 40 * t + offset * 90
            behind.append('<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s" '
                          'fill-opacity="%s" transform="rotate(%s %s %s)"/>'
                          % (f2(x - s / 2), f2(y - s / 2), f2(s), f2(s), f2(s * 0.22), colour,
                             f2(fade), f2(rot), f2(x), f2(y)))
    out.extend(behind)
    out.append(box_front())

    for (x, y, r, peak, colour) in ((118, 36, 8, 0, GREEN), (30, 50, 6, 2, "#8EE2BB"),
                                    (126, 106, 5.5, 1, GREEN)):
        v = twinkle(frame, peak)
        out.append(sparkle(x, y, r * (0.68 + 0.32 * v), colour, 0.55 + 0.45 * v))

    return svg_doc("".join(out), U_DEFS)


# ------------------------------------------------------------- palette PNG output
#
# rsvg-convert writes 32-bit RGBA PNGs. To keep the frames small they are re-encoded
# as 8-bit palette PNGs with a full alpha table (tRNS). One palette is shared by all
# frames of a series, so unchanged parts of the picture map to exactly the same
# colours in every frame and nothing shimmers between frames.

def read_rgba_png(path):
    with open(path, "rb") as fh:
        data = fh.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG" % path)
    pos, idat, w, h = 8, [], 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            w, h, depth, ctype, _c, _f, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or ctype != 6 or interlace != 0:
                raise ValueError("%s: expected 8-bit non-interlaced RGBA" % path)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    raw = zlib.decompress(b"".join(idat))
    bpp, stride = 4, w * 4
    out = bytearray(h * stride)
    prev = bytearray(stride)
    for y in range(h):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if ftype == 1:
                line[x] = (line[x] + a) & 255
            elif ftype == 2:
                line[x] = (line[x] + b) & 255
            elif ftype == 3:
                line[x] = (line[x] + ((a + b) >> 1)) & 255
            elif ftype == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pred = a if (pa <= pb and pa <= pc) else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 255
        out[y * stride:(y + 1) * stride] = line
        prev = line
    return w, h, out


def pixels(rgba):
    """RGBA tuples; every fully transparent pixel becomes (0, 0, 0, 0)."""
    it = iter(rgba)
    for r, g, b, a in zip(it, it, it, it):
        yield (r, g, b, a) if a else (0, 0, 0, 0)


def build_palette(counts, size=256):
    """Median cut in premultiplied RGBA. Returns (palette, colour -> index)."""
    index = {(0, 0, 0, 0): 0}
    palette = [(0, 0, 0, 0)]
    items = []
    for (r, g, b, a), n in counts.items():
        if a:
            items.append(((r * a / 255.0, g * a / 255.0, b * a / 255.0, float(a)), n, (r, g, b, a)))
    boxes = [items] if items else []

    def spread(box):
        lo = [min(it[0][ch] for it in box) for ch in range(4)]
        hi = [max(it[0][ch] for it in box) for ch in range(4)]
        rng = [hi[ch] - lo[ch] for ch in range(4)]
        ch = max(range(4), key=lambda k: rng[k])
        return rng[ch], ch

    while len(boxes) < size - 1:
        best, best_score, best_ch = None, 0.0, 0
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            rng, ch = spread(box)
            score = rng * math.sqrt(sum(it[1] for it in box))
            if score > best_score:
                best, best_score, best_ch = i, score, ch
        if best is None:
            break
        box = sorted(boxes.pop(best), key=lambda it: it[0][best_ch])
        total = sum(it[1] for it in box)
        acc, cut = 0, 1
        for k, it in enumerate(box[:-1]):
            acc += it[1]
            cut = k + 1
            if acc * 2 >= total:
                break
        boxes.extend([box[:cut], box[cut:]])

    for box in boxes:
        total = float(sum(it[1] for it in box))
        m = [sum(it[0][ch] * it[1] for it in box) / total for ch in range(4)]
        a = max(1, min(255, int(round(m[3]))))
        colour = tuple(max(0, min(255, int(round(m[ch] * 255.0 / m[3])))) for ch in range(3)) + (a,)
        for it in box:
            index[it[2]] = len(palette)
        palette.append(colour)

    # entries with alpha < 255 first, so the tRNS table can stop early
    order = sorted(range(len(palette)), key=lambda i: palette[i][3] == 255)
    remap = {old: new for new, old in enumerate(order)}
    palette = [palette[i] for i in order]
    index = {c: remap[i] for c, i in index.items()}
    return palette, index


def write_palette_png(path, w, h, indices, palette):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    depth = 8
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        raw.extend(indices[y * w:(y + 1) * w])
    trns = bytes(c[3] for c in palette if c[3] < 255)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, 3, 0, 0, 0))
    png += chunk(b"PLTE", b"".join(bytes(c[:3]) for c in palette))
    if trns:
        png += chunk(b"tRNS", trns)
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as fh:
        fh.write(png)


# ------------------------------------------------------------------------- render

def render(series, make, outdir, tmp, keep, scale):
    dest = os.path.join(outdir, series)
    os.makedirs(dest, exist_ok=True)
    suffix = "" if scale == 1 else "@%dx" % scale
    frames = []
    for i in range(FRAMES):
        svg = os.path.join(tmp, "%s-%02d.svg" % (series, i))
        with open(svg, "w") as fh:
            fh.write(make(i))
        raw = os.path.join(tmp, "%s-%02d.png" % (series, i))
        side = str(SIZE * scale)
        subprocess.check_call(["rsvg-convert", "-w", side, "-h", side, "-o", raw, svg])
        if keep:
            shutil.copy(svg, keep)
        frames.append(read_rgba_png(raw))

    counts = {}
    for (_w, _h, rgba) in frames:
        for px in pixels(rgba):
            counts[px] = counts.get(px, 0) + 1
    palette, index = build_palette(counts)

    for i, (w, h, rgba) in enumerate(frames):
        indices = bytes(index[px] for px in pixels(rgba))
        write_palette_png(os.path.join(dest, "%d%s.png" % (i, suffix)), w, h, indices, palette)
    print("  %s/0%s.png .. %s/%d%s.png  (%d colours)"
          % (series, suffix, series, FRAMES - 1, suffix, len(palette)))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    keep = None
    if len(sys.argv) == 3 and sys.argv[1] == "--keep-svg":
        keep = sys.argv[2]
        os.makedirs(keep, exist_ok=True)
    elif len(sys.argv) != 1:
        print(__doc__)
        return 2
    if shutil.which("rsvg-convert") is None:
        print("make-frames.py: rsvg-convert not found (apt-get install librsvg2-bin)",
              file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory(prefix="tidvarn-anim-") as tmp:
        for scale in (1, 2):
            render("c", clean_frame, here, tmp, keep, scale)
            render("u", uninstall_frame, here, tmp, keep, scale)
    return 0


if __name__ == "__main__":
    sys.exit(main())
