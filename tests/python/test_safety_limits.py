import copy
import inspect
import pickle

import pytest

from karvel import SafetyLimits

MAX = 18446744073709551615
DEFAULTS = {
    "max_input_size": 268435456,
    "max_decoded_stream_size": 33554432,
    "max_total_decoded_content_size": 268435456,
    "max_form_invocations": 10000,
    "max_object_count": 1000000,
    "max_reference_depth": 256,
    "max_xref_revisions": 1024,
    "max_table_span": 1024,
    "max_table_grid_rows": 1024,
    "max_table_grid_columns": 1024,
    "max_table_grid_cells": 1000000,
    "max_unicode_cmap_mappings": 1000000,
}
FIELDS = list(DEFAULTS)


def fields(limits):
    return {name: getattr(limits, name) for name in FIELDS}


def test_defaults_and_representation():
    limits = SafetyLimits()
    assert fields(limits) == DEFAULTS
    assert repr(limits) == "SafetyLimits(" + ", ".join(
        f"{name}={value}" for name, value in DEFAULTS.items()) + ")"
    assert repr(limits).startswith(
        "SafetyLimits(max_input_size=268435456, max_decoded_stream_size=")
    assert str(limits) == repr(limits)


def test_class_constants_match_defaults():
    for name, value in DEFAULTS.items():
        constant = "DEFAULT_" + name.upper()
        assert getattr(SafetyLimits, constant) == value
        assert getattr(SafetyLimits(), constant) == value
        assert type(getattr(SafetyLimits, constant)) is int


class Index:
    def __index__(self):
        return 7


@pytest.mark.parametrize("name", FIELDS)
@pytest.mark.parametrize("value, stored", [
    (None, None), (0, 0), (MAX, MAX), (True, 1), (Index(), 7)])
def test_keyword_values_accepted(name, value, stored):
    limits = SafetyLimits(**{name: value})
    expected = dict(DEFAULTS, **{name: DEFAULTS[name] if stored is None else stored})
    assert fields(limits) == expected


@pytest.mark.parametrize("name", FIELDS)
@pytest.mark.parametrize("value, error", [
    (-1, OverflowError), (MAX + 1, OverflowError), (1.5, TypeError), ("5", TypeError)])
def test_keyword_conversion_errors_name_the_parameter(name, value, error):
    with pytest.raises(error) as caught:
        SafetyLimits(**{name: value})
    assert type(caught.value) is error
    (note,) = caught.value.__notes__
    assert f"'{name}'" in note and "argument" in note


@pytest.mark.parametrize("name", FIELDS)
def test_assignment(name):
    limits = SafetyLimits()
    setattr(limits, name, 0)
    assert getattr(limits, name) == 0
    setattr(limits, name, MAX)
    assert getattr(limits, name) == MAX

    for value, error in [(-1, OverflowError), (1.5, TypeError), (None, TypeError)]:
        with pytest.raises(error) as caught:
            setattr(limits, name, value)
        (note,) = caught.value.__notes__
        assert f"'{name}'" in note and "attribute" in note
        assert getattr(limits, name) == MAX  # a failed assignment changes nothing

    with pytest.raises(AttributeError):
        delattr(limits, name)


def test_unlimited_returns_a_new_object_each_time():
    first = SafetyLimits.unlimited()
    assert type(first) is SafetyLimits
    assert fields(first) == dict.fromkeys(FIELDS, MAX)
    first.max_object_count = 5
    second = SafetyLimits.unlimited()
    assert second is not first
    assert second.max_object_count == MAX
    assert SafetyLimits().unlimited().max_input_size == MAX


@pytest.mark.parametrize("call", [
    lambda: SafetyLimits(5),
    lambda: SafetyLimits(None),
    lambda: SafetyLimits(max_objects=5),
    lambda: SafetyLimits(**{"max_input_size": 1, "unknown": 2}),
])
def test_positional_arguments_and_unknown_keywords_refused(call):
    with pytest.raises(TypeError):
        call()


def test_subclassing_refused():
    with pytest.raises(TypeError):
        class Derived(SafetyLimits):
            pass
    with pytest.raises(TypeError):
        type("Derived", (SafetyLimits,), {})


def test_stray_attributes_refused():
    limits = SafetyLimits()
    with pytest.raises(AttributeError):
        limits.max_objects = 5
    with pytest.raises(AttributeError):
        limits.DEFAULT_MAX_INPUT_SIZE = 5
    assert not hasattr(limits, "max_objects")
    assert limits.DEFAULT_MAX_INPUT_SIZE == DEFAULTS["max_input_size"]


# Every field different from its default and from the others, one at the maximum.
CONFIGURED = dict({name: 1000 + index for index, name in enumerate(FIELDS)}, max_table_span=MAX)


@pytest.mark.parametrize("duplicate", [copy.copy, copy.deepcopy])
def test_copies_keep_every_value(duplicate):
    original = SafetyLimits(**CONFIGURED)
    twin = duplicate(original)
    assert type(twin) is SafetyLimits and twin is not original
    assert fields(twin) == CONFIGURED
    twin.max_input_size = 1
    assert original.max_input_size == CONFIGURED["max_input_size"]


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_pickle_never_changes_the_limits(protocol):
    # The class cannot be found under its module's name, so pickling is refused; were it
    # found, the values would travel with it.
    original = SafetyLimits(**CONFIGURED)
    try:
        restored = pickle.loads(pickle.dumps(original, protocol))
    except pickle.PicklingError:
        return
    assert fields(restored) == CONFIGURED


def test_identity_comparison():
    assert SafetyLimits() != SafetyLimits()


def test_text_signatures():
    signature = inspect.signature(SafetyLimits)
    assert list(signature.parameters) == FIELDS
    for parameter in signature.parameters.values():
        assert parameter.kind is inspect.Parameter.KEYWORD_ONLY
        assert parameter.default is None
    assert str(inspect.signature(SafetyLimits.unlimited)) == "()"
    assert SafetyLimits.unlimited.__doc__ == (
        "Disable all configurable safety limits. Use only with trusted files.")
