#!/usr/bin/env python3
"""Fails unless every text of the window program has a finished translation in each .ts file.

lupdate reads the sources into a copy of each .ts file, as the update_translations target does;
the copy must equal the file and hold no unfinished message. Every Japanese string literal of the
sources must also be a text that lupdate found, so that one written outside tr() is caught.

Usage: check_translations.py LUPDATE SOURCE_LIST INCLUDE_DIR TS_FILE... -- LUPDATE_OPTION...
"""
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

UPDATE = "cmake --build build --target update_translations"

# Japanese literals that are not texts for people, with why.
NOT_FOR_PEOPLE = {
    "ＭＳ Ｐゴシック",  # a font family's name
    "Vantrope で送る",  # the file name of the file managers' scripts, as the package names it
}

JAPANESE = re.compile("[\u3000-\u30ff\u3400-\u9fff\uff00-\uffef]")
TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'|\s+|.',
                   re.S)
ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "'": "'", "r": "\r"}


def literals(text):
    """The string literals of a C++ source, adjacent ones joined, comments skipped."""
    joined, found = None, []
    for token in TOKEN.findall(text):
        if token.startswith('"'):
            value = re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(0)), token[1:-1])
            joined = value if joined is None else joined + value
        elif token.isspace() or token.startswith("//") or token.startswith("/*"):
            continue
        else:
            if joined is not None:
                found.append(joined)
            joined = None
    if joined is not None:
        found.append(joined)
    return found


def messages(path):
    result = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            key = (name, message.findtext("source"), message.findtext("comment"))
            translation = message.find("translation")
            forms = [f.text for f in translation.iter("numerusform")] or [translation.text]
            unfinished = translation.get("type") in ("unfinished", "vanished", "obsolete")
            result[key] = unfinished or not all(forms)
    return result


def describe(key):
    context, source, comment = key
    return f"{context}: {source!r}" + (f" ({comment})" if comment else "")


def main(argv):
    split = argv.index("--")
    lupdate, source_list, include, *ts_files = argv[1:split]
    options = argv[split + 1:]
    problems = []
    found_sources = set()
    with tempfile.TemporaryDirectory() as temp:
        for ts in map(Path, ts_files):
            copy = Path(temp) / ts.name
            shutil.copyfile(ts, copy)
            run = subprocess.run([lupdate, *options, "-I", include, f"@{source_list}",
                                  "-ts", str(copy)], capture_output=True, text=True)
            if run.returncode != 0:
                problems.append(f"lupdate failed on {ts}:\n{run.stdout}{run.stderr}")
                continue
            before, after = messages(ts), messages(copy)
            found_sources |= {key[1] for key in after}
            for key in after.keys() - before.keys():
                problems.append(f"{ts.name}: new text without a translation: {describe(key)}")
            for key in before.keys() - after.keys():
                problems.append(f"{ts.name}: no longer in the sources: {describe(key)}")
            for key in sorted(k for k in after.keys() & before.keys() if after[k]):
                problems.append(f"{ts.name}: unfinished translation: {describe(key)}")
            if not problems and ts.read_bytes() != copy.read_bytes():
                problems.append(f"{ts.name} is not as lupdate writes it")
    for source in Path(source_list).read_text().split():
        for literal in literals(Path(source).read_text(encoding="utf-8")):
            if (JAPANESE.search(literal) and literal not in found_sources
                    and literal not in NOT_FOR_PEOPLE):
                problems.append(f"{source}: Japanese text outside tr() or translate(): "
                                f"{literal!r}")
    if problems:
        print("\n".join(problems))
        print(f"\nBring the .ts files up to date with `{UPDATE}`, then fill in every "
              "translation marked unfinished (by hand or with Qt Linguist) and remove "
              'type="unfinished".')
        return 1
    print(f"translations complete: {len(found_sources)} texts in {len(ts_files)} file(s)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
