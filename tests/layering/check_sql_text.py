#!/usr/bin/env python3
"""Fails when SQL text stands in a source file under server/ outside server/data.

Usage: check_sql_text.py SOURCE_ROOT

Only the data layer speaks SQL: the other libraries ask its stores and services. What
counts as SQL text here: a string that starts a statement (select ... from, insert into,
update ... set, delete from, create/drop/alter table), and the record layer's filter and
sort texts and raw statement calls (setFilter, setSort, queryValue, insertReturningKey,
takeStatement). Comments are not read."""

import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")

STATEMENT = re.compile(
    r'"\s*(?:'
    r"select\s+(?:distinct\s+)?(?:\*|count\s*\(|[\w`\[\].\"]+(?:\s*,\s*[\w`\[\].\"]+)*)[^\"]*?\bfrom\b"
    r"|insert\s+into\b"
    r"|update\s+[\w`\[\]]+\s+set\b"
    r"|delete\s+(?:\*\s+)?from\b"
    r"|(?:create|drop|alter)\s+table\b"
    r")",
    re.IGNORECASE,
)
RECORD_CALL = re.compile(r"\b(setFilter|setSort|queryValue|insertReturningKey|takeStatement)\s*\(")
LINE_COMMENT = re.compile(r"//[^\n]*")
BLOCK_COMMENT = re.compile(r"/\*.*?\*/", re.DOTALL)

def without_comments(text):
    # Blanked rather than removed, so line numbers stay.
    blank = lambda m: re.sub(r"[^\n]", " ", m.group(0))
    return LINE_COMMENT.sub(blank, BLOCK_COMMENT.sub(blank, text))


def sql_lines(text):
    text = without_comments(text)
    for pattern in (STATEMENT, RECORD_CALL):
        for match in pattern.finditer(text):
            yield text.count("\n", 0, match.start()) + 1, match.group(0).strip()


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = argv[1]
    server = os.path.join(root, "server")
    faults = []
    for folder in sorted(os.listdir(server)):
        if folder == "data" or not os.path.isdir(os.path.join(server, folder)):
            continue
        for dirpath, _, names in os.walk(os.path.join(server, folder)):
            for name in sorted(names):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                relative = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    found = sorted(set(sql_lines(f.read())))
                for line, text in found:
                    faults.append(f"{relative}:{line}: SQL text outside the data layer: {text}")
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
