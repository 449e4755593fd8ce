#!/usr/bin/env python3
"""Validates every file of the conformance corpus under the profile its manifest names.

    PYTHONPATH=build/python pypy3 tools/corpus_report.py [CORPUS_DIR]

CORPUS_DIR defaults to the shared corpus beside the repository. Prints, per profile, how many
verdicts agree with the expected ones; then every file that disagrees, with the rule ids of its
failures (or the error that stopped its run); then every file whose quick verdict differs from
the full one; then the time of the full runs.
"""
import collections
import csv
import os
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The working tree's build, when there is one, before any installed package.
if os.path.isdir(os.path.join(REPO, "build", "python", "karvel")):
    sys.path.insert(0, os.path.join(REPO, "build", "python"))

import karvel  # noqa: E402


def main():
    corpus = sys.argv[1] if len(sys.argv) > 1 else os.path.join(REPO, "..", "shared", "corpus")
    with open(os.path.join(corpus, "manifest.tsv"), newline="", encoding="utf-8") as manifest:
        entries = list(csv.DictReader(manifest, delimiter="\t"))

    agreed = collections.Counter()
    totals = collections.Counter()
    disagreements = []
    verdicts = []
    elapsed = 0.0
    for entry in entries:
        profile, expected = entry["profile"], entry["expected"] == "compliant"
        path = os.path.join(corpus, entry["file"])
        totals[profile] += 1
        quick = quick_verdict(path, profile)
        start = time.perf_counter()
        try:
            report = karvel.validate_pdf(path, profile=profile)
        except (karvel.ValidationError, OSError) as error:
            elapsed += time.perf_counter() - start
            verdicts.append((entry, type(error).__name__, quick))
            disagreements.append((entry, f"error: {type(error).__name__}: {error}"))
            continue
        elapsed += time.perf_counter() - start
        verdicts.append((entry, report.is_compliant, quick))
        if report.is_compliant == expected:
            agreed[profile] += 1
        else:
            rules = sorted({failure.rule_id for failure in report.failures})
            disagreements.append((entry, "compliant" if report.is_compliant else " ".join(rules)))

    print("Agreement per profile")
    for profile in sorted(totals):
        share = 100.0 * agreed[profile] / totals[profile]
        print(f"  {profile:>3}: {agreed[profile]:4d} of {totals[profile]:4d} ({share:5.1f}%)")
    print(f"  all: {sum(agreed.values()):4d} of {len(entries):4d}")
    print()
    print(f"Disagreements ({len(disagreements)})")
    for entry, outcome in disagreements:
        print(f"  [{entry['profile']}] expected {entry['expected']}: {entry['file']}")
        print(f"        got {outcome}")
    print()
    split = [(entry, full, quick) for entry, full, quick in verdicts if full != quick]
    print(f"Quick verdicts that differ from the full one ({len(split)})")
    for entry, full, quick in split:
        print(f"  [{entry['profile']}] {entry['file']}: full {full}, quick {quick}")
    print()
    print(f"Total time: {elapsed:.2f} s for {len(entries)} files")


# The quick answer, or the name of the error that ended its run.
def quick_verdict(path, profile):
    try:
        return karvel.is_pdf_compliant(path, profile=profile)
    except (karvel.ValidationError, OSError) as error:
        return type(error).__name__


if __name__ == "__main__":
    main()
