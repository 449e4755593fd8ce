import json
import os
import re
import sys
import threading
import time

import pytest

import karvel._enums
from karvel import (FailureCategory, PdfDocument, PdfObjectId, ProfileError, SafetyLimitError,
                    SafetyLimits, ValidationCheckCounts, ValidationCounts, ValidationFailure,
                    ValidationProfile, ValidationReport, is_pdf_compliant, is_pdf_compliant_bytes,
                    validate_pdf, validate_pdf_bytes)
from pdf_files import pdfa_document

HEADER_FAILURE = ("[PDFA2B-HEADER-001] Conformance: "
                  "the file must start with a PDF header in the form %PDF-n.m")


@pytest.fixture(scope="module")
def pdf_2_0():
    return pdfa_document(version="2.0")


@pytest.fixture(scope="module")
def failed(pdf_2_0):
    return validate_pdf_bytes(pdf_2_0, profile="2b")


def failure_facts(failure):
    object_id = failure.object_id
    return (failure.rule_id, failure.message, failure.category,
            None if object_id is None else (object_id.object_number, object_id.generation))


def test_text_form_and_json_agree(failed):
    text = str(failed)
    assert HEADER_FAILURE + "\n" in text
    assert text.endswith("\n")
    lines = text.splitlines()
    assert lines[:3] == ["PDF/A validation", "Profile: PDF/A-2b", "Result: failed"]
    passed, failed_rules, total = map(int, re.fullmatch(
        r"Rules: (\d+) passed, (\d+) failed, (\d+) total", lines[3]).groups())
    (checks,) = map(int, re.fullmatch(r"Checks: (\d+) failed", lines[4]).groups())

    written = failed.to_json()
    assert "\n" not in written
    document = json.loads(written)
    assert list(document) == ["profile", "compliant", "rules", "checks", "failures"]
    assert document["profile"] == "2b" and document["compliant"] is False
    assert document["rules"] == {"total": total, "passed": passed, "failed": failed_rules}
    assert document["checks"] == {"failed": checks}
    shown = [f"[{f['rule']}] {f['category'].capitalize()}: {f['message']}" + (
        "" if f["object_id"] is None else
        f" (object {f['object_id']['object_number']} {f['object_id']['generation']})")
        for f in document["failures"]]
    assert shown == lines[6:]


def test_verdicts_of_the_quick_form(pdf_2_0, tmp_path):
    assert is_pdf_compliant_bytes(pdf_2_0, profile="2b") is False
    sample = tmp_path / "sample.pdf"
    sample.write_bytes(pdfa_document())
    # Declared as PDF/A-1b, and valid as such.
    assert is_pdf_compliant(str(sample)) is True
    assert is_pdf_compliant(str(sample), profile=ValidationProfile.PdfA1b) is True
    report = validate_pdf(str(sample))
    assert report.is_compliant is True
    assert report.profile is ValidationProfile.PdfA1b
    assert (report.rules.total, report.rules.passed, report.rules.failed) == (134, 134, 0)
    assert report.checks.failed == 0 and report.failures == []


@pytest.mark.parametrize("function", [validate_pdf_bytes, is_pdf_compliant_bytes])
def test_run_errors(function):
    with pytest.raises(ProfileError) as caught:
        function(pdfa_document(metadata=False))
    assert str(caught.value) == ("document does not declare a PDF/A or PDF/UA validation "
                                 "profile; an explicit profile is required")
    data = pdfa_document()
    with pytest.raises(SafetyLimitError) as caught:
        function(data, profile="1b", limits=SafetyLimits(max_input_size=10))
    assert str(caught.value) == f"input is {len(data)} bytes, exceeding the 10-byte limit"


def test_attributes_are_built_on_every_read(failed):
    first, second = failed.failures, failed.failures
    assert first is not second and first
    assert all(a is not b for a, b in zip(first, second))
    assert [failure_facts(f) for f in first] == [failure_facts(f) for f in second]
    first.append(None)
    assert len(failed.failures) == len(second)
    assert failed.rules is not failed.rules
    assert failed.document is not failed.document
    assert [type(f) for f in second] == [ValidationFailure] * len(second)


def test_values_and_representations(failed, pdf_2_0):
    assert failed.source is None
    assert failed.profile is ValidationProfile.PdfA2b
    assert failed.is_compliant is False
    assert repr(failed) == (
        f'ValidationReport(profile="2b", is_compliant=false, failures={len(failed.failures)})')

    rules, checks = failed.rules, failed.checks
    assert (type(rules), type(checks)) == (ValidationCounts, ValidationCheckCounts)
    assert rules.total == 144 and rules.passed + rules.failed == 144
    assert repr(rules) == (
        f"ValidationCounts(total=144, passed={rules.passed}, failed={rules.failed})")
    assert repr(checks) == f"ValidationCheckCounts(failed={checks.failed})"

    document = failed.document
    assert type(document) is PdfDocument
    assert (document.version, document.page_count) == ("2.0", 1)
    assert document.encrypted is False
    assert document.object_count == pdf_2_0.count(b" 0 obj\n")
    assert repr(document) == (
        f'PdfDocument(version="2.0", encrypted=false, page_count=1, '
        f'object_count={document.object_count})')

    for failure in failed.failures:
        assert isinstance(failure.category, FailureCategory)
        category = failure.category.value.capitalize()
        if '"' not in failure.message and "\\" not in failure.message:
            assert repr(failure) == (f'ValidationFailure(rule_id="{failure.rule_id}", '
                                     f'category={category}, message="{failure.message}")')
        if failure.object_id is not None:
            object_id = failure.object_id
            assert type(object_id) is PdfObjectId
            assert repr(object_id) == (
                f"PdfObjectId({object_id.object_number}, {object_id.generation})")
    assert "PDFA2B-HEADER-001" in [f.rule_id for f in failed.failures]


def test_results_are_read_only(failed):
    for target, name in [(failed, "is_compliant"), (failed, "source"), (failed.rules, "total"),
                         (failed.document, "version"), (failed.failures[0], "rule_id"),
                         (failed, "anything")]:
        with pytest.raises(AttributeError):
            setattr(target, name, 1)
        with pytest.raises(AttributeError):
            delattr(target, name)


def test_source_is_the_callers_path(tmp_path):
    data = pdfa_document()
    plain = tmp_path / "sample.pdf"
    plain.write_bytes(data)
    assert validate_pdf(plain).source == str(plain)
    # A name that is not UTF-8: its stray bytes read as U+FFFD.
    raw = os.path.join(os.fsencode(tmp_path), b"r\xe9sum\xe9.pdf")
    with open(raw, "wb") as file:
        file.write(data)
    source = validate_pdf(os.fsdecode(raw)).source
    assert source == str(tmp_path / "r\ufffdsum\ufffd.pdf")


def test_enumerations_are_looked_up_on_every_read(failed, monkeypatch):
    class Category:
        def __init__(self, value):
            self.value = value

    failure = failed.failures[0]
    monkeypatch.setattr(karvel._enums, "FailureCategory", Category)
    category = failure.category
    assert type(category) is Category and category.value in ("metadata", "conformance")
    monkeypatch.setitem(sys.modules, "karvel._enums", None)
    with pytest.raises(ImportError):
        failed.profile
    monkeypatch.undo()
    assert failed.profile is ValidationProfile.PdfA2b


@pytest.fixture(scope="module")
def large_pdf():
    # Enough pages for a run long enough to time.
    content = b"0 0 m 100 100 l S 10 10 50 50 re f\n" * 60
    return pdfa_document(pages=3000, page_content=content)


def test_threads_validate_at_once(large_pdf):
    expected = str(validate_pdf_bytes(large_pdf, profile="1b"))
    results = []

    def run():
        results.append(str(validate_pdf_bytes(large_pdf, profile="1b")))

    threads = [threading.Thread(target=run) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [expected] * 8


def test_other_threads_run_during_a_run(large_pdf):
    # A counting thread gets no turn while the caller holds the interpreter lock inside one call
    # shorter than the switch interval; it counts when the call releases the lock. Unlike
    # comparing wall times, this does not depend on idle cores.
    validate_pdf_bytes(large_pdf, profile="1b")  # warm up
    ticks = [0]
    stop = threading.Event()

    def count():
        while not stop.is_set():
            ticks[0] += 1

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1.0)
    counter = threading.Thread(target=count)
    try:
        counter.start()
        before = ticks[0]
        validate_pdf_bytes(large_pdf, profile="1b")
        during = ticks[0] - before
    finally:
        stop.set()
        counter.join()
        sys.setswitchinterval(interval)
    assert during > 0
