#!/usr/bin/env python3
"""Writes the expected protocol files of this folder from their hand-written UTF-8 sources in
utf8/: windows-1251, every LF becomes CR LF (a source without a final line end gives a file
without one)."""
import pathlib

here = pathlib.Path(__file__).resolve().parent
for source in sorted((here / "utf8").iterdir()):
    text = source.read_text(encoding="utf-8")
    (here / source.name).write_bytes(text.replace("\n", "\r\n").encode("cp1251"))
    print(source.name)
