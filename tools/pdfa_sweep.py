#!/usr/bin/env python3
"""Sweeps what real producers write: Ghostscript PDF/A output at levels 1, 2 and 3 and the
same files rewritten by qpdf, each validated under the profile it claims.

    PYTHONPATH=build/python tools/pdfa_sweep.py [--pages 1,7,40] [--large 200,1000]
                                                [--levels 1,2,3] [--workdir DIR]

The sources are a PostScript document written here (text in several fonts, vector art,
images; one per page count) and, for the large page counts, the report that
tools/make_large_pdf.py writes. Ghostscript turns each into PDF/A with the sRGB profile it
ships as output intent; qpdf then rewrites every file uncompressed and, for levels 2 and 3,
with object streams. Prints one line per file: name, profile, verdict, failing rule ids.
Exits with 1 when any file is not compliant. Needs `gs` and `qpdf` on the path.
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_large_pdf  # noqa: E402

# Type 1 fonts Ghostscript ships (written as CFF), a symbolic one, and a TrueType font found
# through fontconfig.
FONTS = ("Times-Roman", "Helvetica-Bold", "Courier-Oblique", "Palatino-Italic", "Symbol", "DejaVuSans")


def ps_string(text):
    return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def ps_image(rng, width, height, components):
    """Image samples as a hex string: gradients with noise, so that some
    compress well and some do not."""
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            for c in range(components):
                value = (x * 255 // width + y * (c + 1) * 3 + rng.randint(0, 40)) & 0xFF
                row.append(value)
        rows.append(row.hex())
    return "<" + "\n".join(rows) + ">"


def postscript_document(pages, seed=20240611):
    """A deterministic PostScript program of `pages` letter pages."""
    rng = random.Random(seed)
    words = [w.decode() for w in make_large_pdf.WORDS]
    out = ["%!PS-Adobe-3.0", "%%Pages: %d" % pages, "%%EndComments",
           "<< /PageSize [612 792] >> setpagedevice"]
    out.append("/photo %s def" % ps_image(rng, 128, 96, 3))
    out.append("/scan %s def" % ps_image(rng, 40, 40, 1))
    out.append("/mask <%s> def" % bytes(rng.randrange(256) for _ in range(16 * 16 // 8)).hex())
    for page in range(1, pages + 1):
        out.append("%%%%Page: %d %d" % (page, page))
        y = 740
        for line in range(rng.randint(12, 30)):
            font = FONTS[(page + line) % len(FONTS)]
            size = rng.choice((8, 9, 10, 11, 12, 14))
            text = " ".join(rng.choice(words) for _ in range(rng.randint(4, 12)))
            out.append("/%s findfont %d scalefont setfont 0 0 0 setrgbcolor 72 %d moveto %s show"
                       % (font, size, y, ps_string(text)))
            y -= size + 4
            if y < 300:
                break
        # Vector art: filled and stroked curves, a dashed polygon, a CMYK and a gray fill.
        for _ in range(rng.randint(2, 6)):
            x0, y0 = rng.randint(60, 500), rng.randint(60, 280)
            out.append("gsave %.3f %.3f %.3f setrgbcolor newpath %d %d moveto %d %d %d %d %d %d curveto "
                       "closepath fill grestore"
                       % (rng.random(), rng.random(), rng.random(), x0, y0, x0 + rng.randint(-80, 80),
                          y0 + rng.randint(20, 120), x0 + rng.randint(-80, 80), y0 + rng.randint(-60, 60),
                          x0 + rng.randint(20, 100), y0))
        out.append("gsave 0.2 0.7 0.1 0 setcmykcolor 1.5 setlinewidth [4 2] 0 setdash newpath "
                   "%d %d moveto %d %d lineto %d %d lineto closepath stroke grestore"
                   % (rng.randint(60, 200), rng.randint(60, 200), rng.randint(300, 500),
                      rng.randint(60, 200), rng.randint(200, 400), rng.randint(200, 280)))
        out.append("gsave %.2f setgray %d %d 40 30 rectfill grestore"
                   % (rng.random(), rng.randint(400, 540), rng.randint(40, 100)))
        # Images: colour, gray, and a stencil mask, on some pages only.
        if page % 2 == 1:
            out.append("gsave 420 600 translate 144 108 scale 128 96 8 [128 0 0 -96 0 96] photo "
                       "false 3 colorimage grestore")
        if page % 3 == 0:
            out.append("gsave 60 520 translate 80 80 scale 40 40 8 [40 0 0 -40 0 40] {scan} image grestore")
        if page % 4 == 0:
            out.append("gsave 0 0 1 setrgbcolor 300 520 translate 64 64 scale 16 16 true "
                       "[16 0 0 -16 0 16] {mask} imagemask grestore")
        out.append("showpage")
    out.append("%%EOF")
    return "\n".join(out).encode("ascii") + b"\n"


def large_report(pages):
    """The report of tools/make_large_pdf.py sized to about `pages` pages."""
    return make_large_pdf.build(pages * 100.0 / 16000)


def icc_profile():
    for root in ("/usr/share/ghostscript", "/usr/share/color/icc/ghostscript"):
        for base, _, files in os.walk(root):
            if "srgb.icc" in files:
                return os.path.join(base, "srgb.icc")
    raise RuntimeError("the sRGB profile Ghostscript ships was not found")


def pdfa_prologue(icc):
    """What Ghostscript's PDFA_def.ps does, with the profile's path and component count fixed."""
    return ("%%!\n"
            "[ /Title (Sweep document) /DOCINFO pdfmark\n"
            "/ICCProfile %s def\n"
            "[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark\n"
            "[{icc_PDFA} << /N 3 >> /PUT pdfmark\n"
            "[{icc_PDFA} ICCProfile (r) file /PUT pdfmark\n"
            "[/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark\n"
            "[{OutputIntent_PDFA} << /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {icc_PDFA} "
            "/OutputConditionIdentifier (sRGB) >> /PUT pdfmark\n"
            "[{Catalog} << /OutputIntents [ {OutputIntent_PDFA} ] >> /PUT pdfmark\n"
            % ps_string(icc)).encode("ascii")


def run(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        raise RuntimeError("%s failed: %s" % (command[0], done.stdout.decode(errors="replace")[-2000:]))


def ghostscript_pdfa(source, level, output, workdir):
    """Writes `source` (a PostScript or PDF file) as PDF/A-`level` to `output`."""
    icc = icc_profile()
    prologue = os.path.join(workdir, "pdfa_def.ps")
    with open(prologue, "wb") as out:
        out.write(pdfa_prologue(icc))
    run(["gs", "-q", "-dBATCH", "-dNOPAUSE", "-dPDFA=%d" % level, "-dPDFACompatibilityPolicy=1",
         "-sDEVICE=pdfwrite", "-sColorConversionStrategy=RGB", "--permit-file-read=" + icc,
         "-sOutputFile=" + output, prologue, source])


def qpdf_rewrite(source, output, arguments):
    run(["qpdf"] + list(arguments) + [source, output])


# Without --newline-before-endstream qpdf writes "endstream" right after the data, which
# PDF/A forbids.
REWRITES = {
    "uncompressed": ("--newline-before-endstream", "--stream-data=uncompress"),
    "objstm": ("--newline-before-endstream", "--object-streams=generate"),
}


def sweep_files(workdir, pages=(1, 7, 40), large=(200, 1000), levels=(1, 2, 3)):
    """Writes the sweep's files into `workdir`; yields (path, profile) as each is ready."""
    sources = []
    for count in pages:
        path = os.path.join(workdir, "doc-%dp.ps" % count)
        with open(path, "wb") as out:
            out.write(postscript_document(count))
        sources.append(("doc-%dp" % count, path))
    for count in large:
        path = os.path.join(workdir, "report-%dp.pdf" % count)
        with open(path, "wb") as out:
            out.write(large_report(count))
        sources.append(("report-%dp" % count, path))
    for name, path in sources:
        for level in levels:
            profile = "%db" % level
            written = os.path.join(workdir, "%s-pdfa%d.pdf" % (name, level))
            ghostscript_pdfa(path, level, written, workdir)
            yield written, profile
            for rewrite, arguments in REWRITES.items():
                # PDF/A-1 forbids cross-reference streams, so no object streams there.
                if rewrite == "objstm" and level == 1:
                    continue
                rewritten = os.path.join(workdir, "%s-pdfa%d-%s.pdf" % (name, level, rewrite))
                qpdf_rewrite(written, rewritten, arguments)
                yield rewritten, profile


def validate(path, profile):
    """(compliant, failing rule ids in report order) from the project's build."""
    import karvel
    report = karvel.validate_pdf(path, profile=profile)
    return report.is_compliant, [failure.rule_id for failure in report.failures]


def integers(text):
    return tuple(int(part) for part in text.split(",") if part)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", type=integers, default=(1, 7, 40))
    parser.add_argument("--large", type=integers, default=(200, 1000))
    parser.add_argument("--levels", type=integers, default=(1, 2, 3))
    parser.add_argument("--workdir", help="keep the files here instead of a temporary folder")
    args = parser.parse_args()
    failed = 0
    with tempfile.TemporaryDirectory() as temporary:
        workdir = args.workdir or temporary
        os.makedirs(workdir, exist_ok=True)
        for path, profile in sweep_files(workdir, args.pages, args.large, args.levels):
            compliant, rules = validate(path, profile)
            failed += not compliant
            print("%-40s %s %-13s %s" % (os.path.basename(path), profile,
                                         "compliant" if compliant else "NOT COMPLIANT", " ".join(rules)),
                  flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
