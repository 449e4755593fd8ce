import importlib
import importlib.util
import inspect
import sys

import pytest

import karvel
import karvel._karvel as native
from karvel import FailureCategory, ValidationProfile

NATIVE_NAMES = [
    "ValidationError", "ParseError", "SafetyLimitError", "ProfileError", "SafetyLimits",
    "PdfObjectId", "ValidationFailure", "ValidationCounts", "ValidationCheckCounts", "PdfDocument",
    "ValidationReport", "is_pdf_compliant", "is_pdf_compliant_bytes", "validate_pdf",
    "validate_pdf_bytes"]
CLASS_NAMES = NATIVE_NAMES[:11]
RESULT_CLASSES = NATIVE_NAMES[5:11]
FUNCTION_NAMES = NATIVE_NAMES[11:]


def test_public_names_in_order():
    assert native.__all__ == NATIVE_NAMES
    assert karvel.__all__ == NATIVE_NAMES + ["ValidationProfile", "FailureCategory"]
    for name in NATIVE_NAMES:
        assert getattr(karvel, name) is getattr(native, name)


def test_exception_hierarchy():
    assert native.ValidationError.__bases__ == (Exception,)
    for name in ("ParseError", "SafetyLimitError", "ProfileError"):
        cls = getattr(native, name)
        assert cls.__bases__ == (native.ValidationError,)
        assert (cls.__module__, cls.__name__) == ("_karvel", name)
        with pytest.raises(native.ValidationError, match="the message"):
            raise cls("the message")
    with pytest.raises(FileNotFoundError):
        try:
            raise FileNotFoundError("missing")
        except native.ValidationError:
            pytest.fail("an OS error is not a validation error")


def test_classes_belong_to_the_module():
    for name in CLASS_NAMES:
        assert getattr(native, name).__module__ == "_karvel"
        assert getattr(native, name).__name__ == name


@pytest.mark.parametrize("name", RESULT_CLASSES)
def test_result_classes_are_made_by_the_module_alone(name):
    cls = getattr(native, name)
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})


# For each class: a constant, a field or attribute descriptor, a method, a slot, a new name.
CLASS_ATTRIBUTES = [
    ("SafetyLimits", "DEFAULT_MAX_INPUT_SIZE"), ("SafetyLimits", "DEFAULT_MAX_OBJECT_COUNT"),
    ("SafetyLimits", "max_input_size"), ("SafetyLimits", "unlimited"),
    ("SafetyLimits", "__repr__"), ("ValidationReport", "is_compliant"),
    ("ValidationReport", "to_json"), ("ValidationReport", "__str__"),
    ("ValidationFailure", "rule_id"), ("PdfObjectId", "generation"),
    ("ValidationCounts", "failed"), ("ValidationCheckCounts", "failed"),
    ("PdfDocument", "page_count"),
] + [(name, "added") for name in CLASS_NAMES[4:]]


@pytest.mark.parametrize("class_name, attribute", CLASS_ATTRIBUTES)
def test_classes_refuse_changes(class_name, attribute):
    # A replaced descriptor or constant would change every user of the class.
    cls = getattr(native, class_name)
    before = cls.__dict__.get(attribute)
    with pytest.raises((TypeError, AttributeError)):
        setattr(cls, attribute, 5)
    with pytest.raises((TypeError, AttributeError)):
        delattr(cls, attribute)
    assert cls.__dict__.get(attribute) is before
    assert native.SafetyLimits().max_input_size == native.SafetyLimits.DEFAULT_MAX_INPUT_SIZE


@pytest.mark.parametrize("name", FUNCTION_NAMES)
def test_function_signatures(name):
    function = getattr(native, name)
    first = "path" if name in ("validate_pdf", "is_pdf_compliant") else "data"
    assert str(inspect.signature(function)) == f"({first}, *, profile=None, limits=None)"
    assert function.__module__ == "karvel._karvel"


def test_imports_without_the_enumerations(monkeypatch, tmp_path):
    # The enumerations are looked up only when a profile is converted.
    monkeypatch.setitem(sys.modules, "karvel._enums", None)
    spec = importlib.util.spec_from_file_location("_karvel", native.__file__)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    missing = str(tmp_path / "missing.pdf")
    with pytest.raises(FileNotFoundError):
        module.validate_pdf(missing)
    # Also a plain text needs them.
    for profile in ("1b", ValidationProfile.PdfA1b):
        with pytest.raises(ImportError):
            module.validate_pdf(missing, profile=profile)


def test_reimport_reuses_classes():
    first = sys.modules.pop("karvel._karvel")
    try:
        second = importlib.import_module("karvel._karvel")
        assert second is not first
        assert second.__all__ == NATIVE_NAMES
        for name in CLASS_NAMES:
            assert getattr(second, name) is getattr(first, name)
        # Functions belong to the module object that got them.
        for name in FUNCTION_NAMES:
            assert getattr(second, name) is not getattr(first, name)
    finally:
        sys.modules["karvel._karvel"] = first


def test_loads_as_top_level_module():
    # The file loaded again under the bare name shares the process's classes.
    spec = importlib.util.spec_from_file_location("_karvel", native.__file__)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    assert module.__name__ == "_karvel"
    assert module.SafetyLimits is native.SafetyLimits
    assert module.ProfileError is native.ProfileError


def test_enumerations_carry_the_core_codes():
    assert [p.value for p in ValidationProfile] == [
        "1b", "1a", "2b", "2a", "2u", "3b", "3a", "3u", "ua1"]
    assert ValidationProfile("ua1") is ValidationProfile.PdfUa1
    assert [c.value for c in FailureCategory] == ["metadata", "conformance"]
    assert FailureCategory("metadata") is FailureCategory.Metadata
    with pytest.raises(ValueError):
        ValidationProfile("4b")
