"""PDF/A and PDF/UA-1 conformance checking."""

from ._enums import FailureCategory, ValidationProfile
from ._karvel import *  # noqa: F401,F403
from ._karvel import __all__ as _native_names

__all__ = [*_native_names, "ValidationProfile", "FailureCategory"]
