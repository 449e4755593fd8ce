import contextlib
import io
import pathlib
import platform
import re

import pytest

import karvel

REPO = pathlib.Path(__file__).resolve().parents[2]


def test_readme_example_runs_as_written(monkeypatch):
    readme = (REPO / "README.md").read_text(encoding="utf-8")
    example = re.search(r"```python\n(.*?)```", readme, re.DOTALL).group(1)
    monkeypatch.chdir(REPO)  # the example names the bundled sample from the repository root
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec(compile(example, "README.md", "exec"), {"__name__": "__readme__"})
    lines = printed.getvalue().splitlines()
    assert lines[-1].startswith("ParseError PDF parser rejected the input: ")
    assert lines[:-1] == [
        "True 134 of 134 rules passed",
        '{"file":"samples/pdfa-1b.pdf","profile":"1b","compliant":true,'
        '"rules":{"total":134,"passed":134,"failed":0},"checks":{"failed":0},"failures":[]}',
        "ValidationProfile.PdfA1b",
        "True",
        "False",
    ]


@pytest.mark.skipif(platform.python_implementation() == "PyPy",
                    reason="PyPy's C API keeps no docstrings of methods and attributes")
def test_verdict_docstrings_say_what_they_cover():
    for documented in (karvel.ValidationReport.is_compliant, karvel.ValidationReport.to_json):
        assert "checks built so far" in documented.__doc__
