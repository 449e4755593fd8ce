"""Enumerations shared with the extension module.

Members are looked up by their value text, as in ``ValidationProfile("2b")``.
"""
from enum import Enum

__all__ = ["ValidationProfile", "FailureCategory"]


class ValidationProfile(Enum):
    """A conformance profile: PDF/A-1, -2, -3 at their levels, or PDF/UA-1."""

    PdfA1b = "1b"
    PdfA1a = "1a"
    PdfA2b = "2b"
    PdfA2a = "2a"
    PdfA2u = "2u"
    PdfA3b = "3b"
    PdfA3a = "3a"
    PdfA3u = "3u"
    PdfUa1 = "ua1"


class FailureCategory(Enum):
    """Whether a failure concerns the document's metadata or its conformance."""

    Metadata = "metadata"
    Conformance = "conformance"
