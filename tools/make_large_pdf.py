#!/usr/bin/env python3
"""Writes a large PDF shaped like a real report: many pages with compressed and
uncompressed content streams, shared fonts with embedded programs, images,
annotations with text strings, outlines, and a classic cross-reference table.

    tools/make_large_pdf.py OUTPUT [--megabytes N]

The output is deterministic for a given size. It is for benchmarks: write it
into a build directory, never into the repository.
"""

import argparse
import random
import zlib


class Writer:
    def __init__(self):
        self.parts = []
        self.size = 0
        self.offsets = {}

    def write(self, data):
        self.parts.append(data)
        self.size += len(data)

    def obj(self, number, body):
        self.offsets[number] = self.size
        self.write(b"%d 0 obj\n" % number + body + b"\nendobj\n")

    def stream(self, number, entries, data):
        self.obj(number, b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")


WORDS = (b"the of and to in is that for it as was with be by on not he this are or his from at which "
         b"but have an they you were her she there been one all we their has would when if so no "
         b"report annual revenue quarter growth figure table section results market region").split()


def text_content(rng, lines):
    out = [b"BT /F1 10 Tf 72 720 Td 12 TL"]
    for _ in range(lines):
        words = b" ".join(rng.choice(WORDS) for _ in range(rng.randint(6, 14)))
        if rng.random() < 0.1:
            out.append(b"<%s> Tj T*" % words[:20].hex().encode())
        else:
            out.append(b"(" + words + b") Tj T*")
    out.append(b"ET")
    if rng.random() < 0.5:
        out.append(b"q 0.5 0.5 0.8 rg %d %d %d %d re f Q" % (rng.randint(50, 300), rng.randint(50, 600),
                                                          rng.randint(20, 200), rng.randint(10, 100)))
    return b"\n".join(out) + b"\n"


def pdf_string(text):
    return b"(" + text.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)") + b")"


def build(megabytes):
    rng = random.Random(20240611)
    scale = megabytes / 100.0
    pages = max(10, int(16000 * scale))
    images = max(2, int(850 * scale))
    fonts = 12

    w = Writer()
    w.write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    number = 1
    catalog, pages_root, info, outlines = 1, 2, 3, 4
    number = 5

    font_refs = []
    for f in range(fonts):
        program = rng.randbytes(20000) + bytes(range(256)) * 200
        descriptor, file_number, font = number, number + 1, number + 2
        number += 3
        w.stream(file_number, b"/Length1 %d /Filter /FlateDecode" % len(program), zlib.compress(program, 6))
        w.obj(descriptor, b"<< /Type /FontDescriptor /FontName /ABCDEF+Serif%d /Flags 32 "
                          b"/FontBBox [-168 -218 1000 898] /ItalicAngle 0 /Ascent 891 /Descent -216 "
                          b"/CapHeight 662 /StemV 84 /FontFile2 %d 0 R >>" % (f, file_number))
        widths = b" ".join(b"%d" % rng.randint(250, 900) for _ in range(224))
        w.obj(font, b"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Serif%d /FirstChar 32 "
                    b"/LastChar 255 /Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor %d 0 R >>"
                    % (f, widths, descriptor))
        font_refs.append(font)

    image_refs = []
    for i in range(images):
        width, height = rng.choice([(640, 480), (800, 600), (1024, 768)])
        if i % 3 == 0:
            # Photographic samples: high-entropy data that compresses no further.
            data = zlib.compress(rng.randbytes(rng.randint(60000, 110000)), 1)
            w.stream(number, b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                             b"/BitsPerComponent 8 /Filter /FlateDecode" % (width, height), data)
        else:
            raw = bytes(rng.choice(b"\x00\x10\x20\x80\xff") for _ in range(256)) * rng.randint(200, 400)
            raw += rng.randbytes(rng.randint(30000, 70000))
            w.stream(number, b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray "
                             b"/BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns %d >>"
                             % (width, height, width), zlib.compress(raw, 1))
        image_refs.append(number)
        number += 1

    # One appearance that every note shares: PDF/A-2 and 3 want an /AP on a Text annotation.
    note_appearance = number
    number += 1
    w.stream(note_appearance, b"/Type /XObject /Subtype /Form /BBox [0 0 20 20]",
             b"1 0.8 0 rg 0 0 20 20 re f\n")

    page_refs = []
    for p in range(pages):
        page, content = number, number + 1
        number += 2
        body = text_content(rng, rng.randint(30, 70))
        if p % 5 == 0 and image_refs:
            body += b"q 200 0 0 150 100 100 cm /Im%d Do Q\n" % (p % len(image_refs))
        if p % 2 == 0:
            w.stream(content, b"/Filter /FlateDecode", zlib.compress(body, 6))
        else:
            w.stream(content, b"", body)
        annots = []
        for a in range(rng.randint(0, 5)):
            annot = number
            number += 1
            note = b" ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 20)))
            w.obj(annot, b"<< /Type /Annot /Subtype /Text /Rect [%d %d %d %d] /Contents %s /T (Reviewer %d) "
                         b"/M (D:20240611%06d+02'00') /NM <%s> /F 4 /C [1 0.8 0] /P %d 0 R /AP << /N %d 0 R >> >>"
                         % (rng.randint(0, 500), rng.randint(0, 700), rng.randint(500, 600), rng.randint(700, 800),
                            pdf_string(note), a, rng.randint(0, 235959), rng.randbytes(8).hex().encode(), page,
                            note_appearance))
            annots.append(annot)
        resources = b"/Font << /F1 %d 0 R /F2 %d 0 R >>" % (font_refs[p % fonts], font_refs[(p + 1) % fonts])
        if p % 5 == 0 and image_refs:
            resources += b" /XObject << /Im%d %d 0 R >>" % (p % len(image_refs), image_refs[p % len(image_refs)])
        annot_entry = b" /Annots [%s]" % b" ".join(b"%d 0 R" % a for a in annots) if annots else b""
        w.obj(page, b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources << %s /ProcSet [/PDF /Text "
                    b"/ImageB] >> /Contents %d 0 R%s >>" % (pages_root, resources, content, annot_entry))
        page_refs.append(page)

    first_item = number
    count = max(1, pages // 20)
    for i in range(count):
        item = first_item + i
        links = b" /Prev %d 0 R" % (item - 1) if i > 0 else b""
        links += b" /Next %d 0 R" % (item + 1) if i + 1 < count else b""
        w.obj(item, b"<< /Title %s /Parent %d 0 R /Dest [%d 0 R /XYZ 0 792 0]%s >>"
                    % (pdf_string(b"Chapter %d: " % (i + 1) + b" ".join(rng.choice(WORDS) for _ in range(4))),
                       outlines, page_refs[i * 20], links))
    number += count

    w.obj(outlines, b"<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count %d >>"
                    % (first_item, first_item + count - 1, count))
    kids = b" ".join(b"%d 0 R" % p for p in page_refs)
    w.obj(pages_root, b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(page_refs)))
    w.obj(catalog, b"<< /Type /Catalog /Pages %d 0 R /Outlines %d 0 R /PageMode /UseOutlines >>"
                   % (pages_root, outlines))
    w.obj(info, b"<< /Title (Quarterly report \\(generated\\)) /Author (Benchmarks) /Producer (make_large_pdf) "
                b"/CreationDate (D:20240611120000+02'00') >>")

    xref = w.size
    lines = [b"xref\n0 %d\n" % number, b"0000000000 65535 f\r\n"]
    for n in range(1, number):
        lines.append(b"%010d 00000 n\r\n" % w.offsets[n])
    w.write(b"".join(lines))
    file_id = rng.randbytes(16).hex().encode()
    w.write(b"trailer\n<< /Size %d /Root %d 0 R /Info %d 0 R /ID [<%s> <%s>] >>\nstartxref\n%d\n%%%%EOF\n"
            % (number, catalog, info, file_id, file_id, xref))
    return b"".join(w.parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--megabytes", type=float, default=100.0)
    args = parser.parse_args()
    data = build(args.megabytes)
    with open(args.output, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
