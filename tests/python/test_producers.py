"""Whole runs over what real producers write: Ghostscript PDF/A output and qpdf rewrites of
it, made at run time by the sweep in tools/."""

import importlib.util
import itertools
import pathlib
import shutil
import zlib

import pytest

from karvel import validate_pdf, validate_pdf_bytes
from pdf_files import pdfa_document

TOOLS = pathlib.Path(__file__).resolve().parents[2] / "tools"
_spec = importlib.util.spec_from_file_location("pdfa_sweep", TOOLS / "pdfa_sweep.py")
sweep = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(sweep)

# (file, Ghostscript PDF/A level, qpdf arguments or None, profile, failing rules in report order)
CASES = [
    ("pdfa1", 1, None, "1b", []),
    ("pdfa2-objstm", 2, sweep.REWRITES["objstm"], "2b", []),
    ("pdfa3-uncompressed", 3, sweep.REWRITES["uncompressed"], "3b", []),
    # By default qpdf writes "endstream" right after the data: no EOL, and the data seen
    # before the last EOL is shorter than /Length.
    ("pdfa2-qpdf-default", 2, ("--object-streams=generate",), "2b",
     ["PDFA2B-STREAM-EOL-001", "PDFA2B-STREAM-LENGTH-001"]),
]


@pytest.fixture(scope="module")
def produced(tmp_path_factory):
    # The tools are installed by scripts/setup: a missing one is a failure, not a skip.
    for tool in ("gs", "qpdf"):
        assert shutil.which(tool), f"{tool} is not installed; run scripts/setup"
    workdir = tmp_path_factory.mktemp("producers")
    source = workdir / "doc.ps"
    source.write_bytes(sweep.postscript_document(4))
    files = {}
    for level in sorted({case[1] for case in CASES}):
        files[level] = str(workdir / f"pdfa{level}.pdf")
        sweep.ghostscript_pdfa(str(source), level, files[level], str(workdir))
    for name, level, arguments, _, _ in CASES:
        files[name] = files[level]
        if arguments is not None:
            files[name] = str(workdir / f"{name}.pdf")
            sweep.qpdf_rewrite(files[level], files[name], arguments)
    return files


@pytest.mark.parametrize("name, level, arguments, profile, rules", CASES,
                         ids=[case[0] for case in CASES])
def test_producer_output(produced, name, level, arguments, profile, rules):
    report = validate_pdf(produced[name], profile=profile)
    assert [failure.rule_id for failure in report.failures] == rules
    assert report.is_compliant == (not rules)


def flate_ending_in_cr():
    """Compressed content whose last byte is 0x0D, as about one Flate stream in 256 has."""
    # zlib data ends in the low byte of 1 + the sum of the input's bytes (Adler-32), so a
    # comment of three printable bytes reaches every value of it.
    for comment in itertools.product(range(0x21, 0x7F), repeat=3):
        data = zlib.compress(b"%" + bytes(comment) + b"\nq Q\n")
        if data[-1] == 0x0D:
            return data
    raise AssertionError("no comment gives compressed data ending in 0x0D")


def test_length_ending_on_the_cr_of_the_final_eol():
    # The data's own CR, then LF and "endstream"; /Length counts the CR.
    data = flate_ending_in_cr()
    document = pdfa_document(page_content=data, content_entries=b"/Filter /FlateDecode")
    assert b"/Length %d >>\nstream\n" % len(data) + data + b"\nendstream" in document
    report = validate_pdf_bytes(document, profile="1b")
    assert [failure.rule_id for failure in report.failures] == []
