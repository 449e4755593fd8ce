import importlib


def test_package_imports():
    karvel = importlib.import_module("karvel")
    assert karvel.__name__ == "karvel"
