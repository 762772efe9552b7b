#!/usr/bin/python3
"""Reads a QOVA archive independently of the library and prints one line per file:
its backslash path, size and the SHA-256 of its content. Chunks (directory, string
table, entries) are unpacked by sqsh_decode.py. Given an entry's path as well, it
writes that entry's content to stdout instead (exit status 1 when it is absent).

usage: qova_list.py <archive> [entry]"""
import hashlib
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sqsh_decode import unpack_chunk  # noqa: E402


def stored_block(archive, offset, size):
    block = archive[offset:offset + size]
    return unpack_chunk(block) if block[:4] == b"SQSH" else block


def name_at(strings, offset):
    return strings[offset:strings.index(b"\0", offset)].decode("latin-1")


def walk(archive, directory, strings, node, prefix, out):
    _, folders, folder_count, files, file_count = struct.unpack_from("<5I", directory, node)
    for i in range(file_count):
        name, offset, size, packed, _, _ = struct.unpack_from("<6I", directory, files + 24 * i)
        data = archive[offset:offset + (packed or size)]
        if packed:
            data = unpack_chunk(data)
        assert len(data) == size
        out.append((prefix + name_at(strings, name), data))
    for i in range(folder_count):
        child = folders + 20 * i
        (name,) = struct.unpack_from("<I", directory, child)
        walk(archive, directory, strings, child, prefix + name_at(strings, name) + "\\", out)


def main():
    archive = open(sys.argv[1], "rb").read()
    magic, version, dir_at, dir_size, str_at, str_size = struct.unpack_from("<4s5I", archive, 0)
    assert magic == b"QOVA" and version == 0x20000
    directory = stored_block(archive, dir_at, dir_size)
    strings = stored_block(archive, str_at, str_size)
    files = []
    walk(archive, directory, strings, 0, "", files)
    if len(sys.argv) > 2:
        content = [data for path, data in files if path.lower() == sys.argv[2].lower()]
        if not content:
            sys.exit(1)
        sys.stdout.buffer.write(content[0])
        return
    lines = ["%s %d %s" % (path, len(data), hashlib.sha256(data).hexdigest()) for path, data in files]
    print("\n".join(sorted(lines)))


main()
