import pytest

import karvel
from pdf_files import pdfa_document

# While the core's run is a stand-in it refuses every input with this error;
# tests that need real verdicts wait for the real run.
_STAND_IN = "PDF parser rejected the input: the validation run is not built yet"


def _run_is_built():
    try:
        karvel.validate_pdf_bytes(pdfa_document(), profile="1b")
    except karvel.ParseError as error:
        return str(error) != _STAND_IN
    return True


requires_run = pytest.mark.skipif(
    not _run_is_built(),
    reason="the core's validation run (preparation, staged inspections) has not landed yet")
