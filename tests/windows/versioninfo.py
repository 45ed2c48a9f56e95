#!/usr/bin/env python3
"""Prints the version resource of a Windows program, one line a value:
FixedFileVersion and FixedProductVersion (the fixed part's four numbers),
then each text of its string tables as NAME=VALUE. Exits 1, saying why, when
the program has none.
    versioninfo.py PROGRAM.exe"""
import struct
import sys

RT_VERSION = 16


def fail(why):
    print(f"versioninfo.py: {sys.argv[1]}: {why}", file=sys.stderr)
    sys.exit(1)


def sections(data):
    """The PE file's section table, as (address, size, file offset) and the
    resource directory's address."""
    if data[:2] != b"MZ":
        fail("not a Windows program")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        fail("not a PE file")
    count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    resources = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = []
    for i in range(count):
        entry = optional + optional_size + 40 * i
        size, address, raw_size, raw = struct.unpack_from("<IIII", data, entry + 8)
        table.append((address, max(size, raw_size), raw))
    return table, resources


def offset_of(table, address):
    for start, size, raw in table:
        if start <= address < start + size:
            return raw + address - start
    fail(f"address {address:#x} lies in no section")


def first_entry(data, base, directory, wanted=None):
    """The offset (from the resource section's start) that the directory's
    entry with the id `wanted` (or its first entry) points to."""
    named, ids = struct.unpack_from("<12xHH", data, base + directory)
    for i in range(named + ids):
        name, target = struct.unpack_from("<II", data, base + directory + 16 + 8 * i)
        if wanted is None or (not name & 0x80000000 and name == wanted):
            return target
    return None


def text(data, at):
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le"), end + 2


def align(at):
    return (at + 3) & ~3


def blocks(data, at, end):
    """The blocks between `at` and `end`: (key, value offset, value length,
    type, children start, block end)."""
    while at < end:
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        if length == 0:
            break
        key, after = text(data, at + 6)
        value = align(after)
        children = align(value + (value_length * 2 if kind == 1 else value_length))
        yield key, value, value_length, kind, children, at + length
        at = align(at + length)


def main():
    data = open(sys.argv[1], "rb").read()
    table, resources = sections(data)
    if not resources:
        fail("no resources")
    base = offset_of(table, resources)
    target = first_entry(data, base, 0, RT_VERSION)
    if target is None:
        fail("no version resource")
    # Type, then name, then language: the first of each.
    while target & 0x80000000:
        target = first_entry(data, base, target & 0x7FFFFFFF)
    address, size = struct.unpack_from("<II", data, base + target)
    at = offset_of(table, address)
    key, value, value_length, _, children, end = next(blocks(data, at, at + size))
    if key != "VS_VERSION_INFO" or value_length < 52:
        fail(f"the version resource starts with '{key}'")
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", data, value)
    if signature != 0xFEEF04BD:
        fail("the version resource has no fixed part")
    quad = lambda ms, ls: f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
    print(f"FixedFileVersion={quad(file_ms, file_ls)}")
    print(f"FixedProductVersion={quad(product_ms, product_ls)}")
    for key, _, _, _, tables_at, tables_end in blocks(data, children, end):
        if key != "StringFileInfo":
            continue
        for _, _, _, _, strings_at, strings_end in blocks(data, tables_at, tables_end):
            for name, value, length, _, _, _ in blocks(data, strings_at, strings_end):
                print(f"{name}={text(data, value)[0] if length else ''}")


main()
