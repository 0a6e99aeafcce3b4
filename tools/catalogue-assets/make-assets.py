#!/usr/bin/python3
"""Draws the sample catalogue's pictures and writes its PDF documents.

Maintainer script, run once by hand; its output is committed. Needs Pillow and the DejaVu fonts
(Debian: python3-pil fonts-dejavu-core). Usage: make-assets.py [output folder]
"""
import math
import os
import sys
import zlib

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "resources", "catalogue")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
FONT_REG = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# name, label, two colours of the background, symbol
THEMES = [
    ("cardiologia", "Cardiologia", (176, 18, 38), (236, 92, 76), "heart"),
    ("emergenza", "Emergenza e urgenza", (200, 10, 10), (250, 140, 40), "cross"),
    ("pediatria", "Pediatria", (40, 120, 190), (120, 200, 230), "circles"),
    ("infermieristica", "Assistenza infermieristica", (20, 130, 120), (110, 200, 170), "cross"),
    ("farmacia", "Farmacia", (60, 140, 60), (170, 210, 90), "capsule"),
    ("odontoiatria", "Odontoiatria", (90, 90, 160), (170, 170, 230), "circles"),
    ("radiologia", "Diagnostica per immagini", (30, 40, 70), (90, 120, 170), "rings"),
    ("nutrizione", "Nutrizione clinica", (210, 120, 20), (250, 200, 90), "circles"),
    ("geriatria", "Geriatria", (110, 70, 130), (200, 150, 200), "heart"),
    ("neurologia", "Neurologia", (40, 70, 140), (150, 110, 200), "rings"),
]
SIZES = [("medium", 300, 169), ("medium_large", 768, 432), ("large", 1024, 576)]


def gradient(w, h, c1, c2):
    img = Image.new("RGB", (w, h))
    px = img.load()
    for y in range(h):
        for x in range(w):
            t = (x / w * 0.6 + y / h * 0.4)
            px[x, y] = tuple(int(c1[i] + (c2[i] - c1[i]) * t) for i in range(3))
    return img


def symbol(draw, kind, cx, cy, r):
    white = (255, 255, 255)
    soft = (255, 255, 255, 90)
    if kind == "cross":
        a = r * 0.35
        draw.rectangle([cx - a, cy - r, cx + a, cy + r], fill=white)
        draw.rectangle([cx - r, cy - a, cx + r, cy + a], fill=white)
    elif kind == "heart":
        pts = []
        for i in range(120):
            t = i / 120 * 2 * math.pi
            x = 16 * math.sin(t) ** 3
            y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
            pts.append((cx + x * r / 17, cy - y * r / 17))
        draw.polygon(pts, fill=white)
    elif kind == "circles":
        for i, f in enumerate((1.0, 0.7, 0.45)):
            draw.ellipse([cx - r * f, cy - r * f, cx + r * f, cy + r * f],
                         outline=white, width=max(2, int(r * 0.08)))
    elif kind == "rings":
        for k in range(3):
            ang = k * 2 * math.pi / 3
            ox, oy = cx + math.cos(ang) * r * 0.35, cy + math.sin(ang) * r * 0.35
            draw.ellipse([ox - r * 0.6, oy - r * 0.6, ox + r * 0.6, oy + r * 0.6],
                         outline=white, width=max(2, int(r * 0.07)))
    elif kind == "capsule":
        w = r * 0.45
        draw.rounded_rectangle([cx - r, cy - w, cx + r, cy + w], radius=w, fill=white)
        draw.rectangle([cx - 2, cy - w, cx + 2, cy + w], fill=soft)


def picture(theme, w, h):
    name, label, c1, c2, kind = theme
    img = gradient(w, h, c1, c2).convert("RGBA")
    layer = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    for i in range(6):  # soft discs for depth
        rr = h * (0.25 + 0.1 * i)
        x = w * (0.15 + 0.17 * i)
        y = h * (0.2 + 0.13 * ((i * 7) % 5))
        d.ellipse([x - rr, y - rr, x + rr, y + rr], fill=(255, 255, 255, 18))
    symbol(d, kind, w * 0.78, h * 0.42, h * 0.22)
    font = ImageFont.truetype(FONT, max(12, int(h * 0.085)))
    small = ImageFont.truetype(FONT_REG, max(9, int(h * 0.05)))
    d.rectangle([0, h * 0.72, w, h], fill=(0, 0, 0, 70))
    d.text((w * 0.05, h * 0.75), label, font=font, fill=(255, 255, 255, 255))
    d.text((w * 0.05, h * 0.88), "Quorvel Education · Formazione ECM", font=small,
           fill=(255, 255, 255, 220))
    return Image.alpha_composite(img, layer).convert("RGB")


def write_pictures():
    folder = os.path.join(OUT, "pictures")
    os.makedirs(folder, exist_ok=True)
    for theme in THEMES:
        for size, w, h in SIZES:
            picture(theme, w, h).save(os.path.join(folder, f"{theme[0]}-{size}.jpg"),
                                      quality=62, optimize=True, progressive=True)
    # news pictures and their square thumbnails
    for i, theme in enumerate(THEMES[:4]):
        img = picture(theme, 640, 360)
        img.save(os.path.join(folder, f"news-{i + 1}.jpg"), quality=62, optimize=True)
        side = 360
        thumb = img.crop(((640 - side) // 2, 0, (640 + side) // 2, side)).resize((150, 150))
        thumb.save(os.path.join(folder, f"news-{i + 1}-thumb.png"), optimize=True)


# --- PDF -------------------------------------------------------------------------------------

def esc(text):
    raw = text.encode("cp1252")
    return raw.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)")


def wrap(text, width):
    lines, line = [], ""
    for word in text.split():
        if len(line) + len(word) + 1 > width:
            lines.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    if line:
        lines.append(line)
    return lines


def pdf(path, title, sections):
    """sections: list of pages; a page is a list of (heading or None, paragraph) pairs."""
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    pages_id = add(None)
    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    bold = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>")
    kids = []
    total = len(sections)
    for n, page in enumerate(sections, 1):
        ops = [b"0.89 0.04 0.04 rg 0 800 595 42 re f",
               b"BT /F2 14 Tf 1 1 1 rg 50 815 Td (" + esc("Quorvel Education") + b") Tj ET",
               b"BT /F2 16 Tf 0 0 0 rg 50 760 Td (" + esc(title) + b") Tj ET"]
        y = 730
        for heading, para in page:
            if heading:
                y -= 8
                ops.append(b"BT /F2 12 Tf 50 %d Td (" % y + esc(heading) + b") Tj ET")
                y -= 18
            for line in wrap(para, 92):
                ops.append(b"BT /F1 10 Tf 50 %d Td (" % y + esc(line) + b") Tj ET")
                y -= 14
            y -= 8
        ops.append(b"BT /F1 9 Tf 0.4 0.4 0.4 rg 270 30 Td (" + esc(f"Pagina {n} di {total}") + b") Tj ET")
        stream = zlib.compress(b"\n".join(ops))
        content = add(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(stream) + stream + b"\nendstream")
        kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 595 842] "
                        b"/Resources << /Font << /F1 %d 0 R /F2 %d 0 R >> >> /Contents %d 0 R >>"
                        % (pages_id, font, bold, content)))
    objects[pages_id - 1] = (b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % k for k in kids)
                             + b"] /Count %d >>" % len(kids))
    objects[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % pages_id
    info = add(b"<< /Title (" + esc(title) + b") /Producer (Quorvel Education) >>")
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root %d 0 R /Info %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, catalog, info, xref)
    with open(path, "wb") as f:
        f.write(out)


def write_documents():
    folder = os.path.join(OUT, "documents")
    os.makedirs(folder, exist_ok=True)
    from documents_text import DOCUMENTS  # the texts live beside this script
    for name, title, pages in DOCUMENTS:
        pdf(os.path.join(folder, name), title, pages)


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    write_pictures()
    write_documents()
