#!/usr/bin/env python3
"""Writes resources/fonts/Outfit-{Regular,Medium,SemiBold,Bold}.ttf and the licence from the npm package
@fontsource/outfit (SIL Open Font License 1.1), installed into tools/catalogue/node_modules by
`npm ci --prefix tools/catalogue` (see package.json). The package ships WOFF files; this unpacks them into
plain TrueType, which every font loader takes. Only the Latin subset is shipped: the app's texts are English.
Deterministic: the same package version gives the same bytes."""

import os
import shutil
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = os.path.join(HERE, "node_modules", "@fontsource", "outfit")
OUT = os.path.abspath(os.path.join(HERE, "..", "..", "resources", "fonts"))
WEIGHTS = {"Regular": 400, "Medium": 500, "SemiBold": 600, "Bold": 700}


def woff_to_sfnt(data):
    signature, flavor, _length, num_tables = struct.unpack(">4sIIH", data[:14])
    if signature != b"wOFF":
        raise ValueError("not a WOFF 1.0 file")
    tables = []
    for i in range(num_tables):
        tag, offset, comp_length, orig_length, checksum = struct.unpack(
            ">4sIIII", data[44 + 20 * i:64 + 20 * i])
        raw = data[offset:offset + comp_length]
        table = zlib.decompress(raw) if comp_length < orig_length else raw
        if len(table) != orig_length:
            raise ValueError("table %r has the wrong length" % tag)
        tables.append((tag, checksum, table))
    tables.sort(key=lambda t: t[0])
    power = 1
    while power * 2 <= num_tables:
        power *= 2
    search_range = power * 16
    entry_selector = power.bit_length() - 1
    header = struct.pack(">IHHHH", flavor, num_tables, search_range, entry_selector,
                         num_tables * 16 - search_range)
    offset = 12 + 16 * num_tables
    records, body = b"", b""
    for tag, checksum, table in tables:
        records += struct.pack(">4sIII", tag, checksum, offset, len(table))
        padded = table + b"\0" * ((4 - len(table) % 4) % 4)
        body += padded
        offset += len(padded)
    return header + records + body


def main():
    if not os.path.isdir(PACKAGE):
        sys.exit("make_fonts: run `npm ci --prefix tools/catalogue` first (%s is missing)" % PACKAGE)
    os.makedirs(OUT, exist_ok=True)
    for style, weight in WEIGHTS.items():
        source = os.path.join(PACKAGE, "files", "outfit-latin-%d-normal.woff" % weight)
        with open(source, "rb") as f:
            sfnt = woff_to_sfnt(f.read())
        with open(os.path.join(OUT, "Outfit-%s.ttf" % style), "wb") as f:
            f.write(sfnt)
    shutil.copyfile(os.path.join(PACKAGE, "LICENSE"), os.path.join(OUT, "OFL.txt"))


if __name__ == "__main__":
    main()
