#!/usr/bin/env python3
"""Fails when a source file under server/ includes a header of a library it must not use.

Usage: check_layering.py SOURCE_ROOT [QT_WIDGETS_INCLUDE_DIR]

The arrows point down only: console -> console_core; console, console_core and cli ->
admin, tools, monitor -> engine -> data, with the settings store and the TLS layer below the
engine and the host (start-up) on top of everything but the console, which the program loads
as a library of its own for a windowed start. Only the console may include Qt Widgets.

Every library above data reaches it only through its front door (its stores, typed rows,
the connection handle and its services): a header of data that is not in data's include/
folder (its internal/ one holds the machinery), or one of the internals named in
DATA_INTERNALS wherever it stands, is refused to them all."""

import os
import re
import sys

# Which folders' headers each folder may include, besides its own.
ALLOWED = {
    "settings": set(),
    "data": {"settings"},
    "tls": set(),
    "engine": {"tls", "data", "settings"},
    # The domain service checks the certificate files a domain names as they are set.
    "admin": {"tls", "data", "settings"},
    "tools": {"data", "settings"},
    "monitor": {"engine", "data", "settings"},
    "console_core": {"admin", "tools", "monitor", "engine", "data", "settings"},
    "console": {"console_core", "admin", "tools", "monitor", "engine", "data", "settings"},
    "cli": {"console_core", "admin", "tools", "monitor", "data", "settings"},
    "host": {
        "console_core", "cli", "admin", "tools", "monitor", "engine", "tls", "data", "settings",
    },
}
WIDGET_FOLDERS = {"console"}
# The data layer's machinery: ODBC, statements, bound values, the column exchange of
# record objects, the dialect, transactions and the test hook. Only data itself uses them.
DATA_INTERNALS = {
    "odbc_connection.h",
    "odbc_statement.h",
    "field_exchange.h",
    "record_access.h",
    "dialect.h",
    "sql_value.h",
    "transaction.h",
    "statement_faults.h",
}
# Widgets classes that are not headers of the QtWidgets folder's own name pattern.
EXTRA_WIDGET_HEADERS = {"QApplication", "QtWidgets"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc", ".def")


def source_files(root):
    for folder in sorted(os.listdir(root)):
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            continue
        for dirpath, _, names in os.walk(base):
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield folder, os.path.join(dirpath, name)


def widget_headers(qt_widgets_dir):
    names = set(EXTRA_WIDGET_HEADERS)
    if qt_widgets_dir and os.path.isdir(qt_widgets_dir):
        names.update(n for n in os.listdir(qt_widgets_dir) if not n.endswith((".h", "Depends")))
    return names


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = os.path.join(argv[1], "server")
    widgets = widget_headers(argv[2] if len(argv) > 2 else "")

    owner = {}  # header file name -> folder that holds it
    public_data = set()  # headers in data's include/ folder
    files = list(source_files(root))
    for folder, path in files:
        owner.setdefault(os.path.basename(path), folder)
        if folder == "data" and os.path.basename(os.path.dirname(path)) == "include":
            public_data.add(os.path.basename(path))

    faults = []
    for folder, path in files:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for match in INCLUDE.finditer(text):
            quote, name = match.groups()
            line = text.count("\n", 0, match.start()) + 1
            where = f"{os.path.relpath(path, argv[1])}:{line}"
            head = name.split("/")[0]
            if quote == "<" and (name in widgets or head == "QtWidgets"):
                if folder not in WIDGET_FOLDERS:
                    faults.append(f"{where}: {folder} includes Qt Widgets <{name}>")
                continue
            base = os.path.basename(name)
            target = owner.get(base, "data" if base in DATA_INTERNALS else None)
            if quote == '"' and target and target != folder:
                if target not in ALLOWED.get(folder, set()):
                    faults.append(f'{where}: {folder} includes "{name}" of {target}')
                elif target == "data" and (base in DATA_INTERNALS or base not in public_data):
                    faults.append(f'{where}: {folder} includes "{name}", an internal of data')
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} forbidden include(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
