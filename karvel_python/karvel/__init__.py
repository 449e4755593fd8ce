"""PDF/A and PDF/UA-1 conformance checking."""

from ._karvel import *  # noqa: F401,F403
