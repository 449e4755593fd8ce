"""Enumerations shared by the extension module."""
