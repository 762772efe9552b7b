#!/usr/bin/python3
"""Reads a terrain file (".tnt", version 0x4000) independently of the library,
checks that its blocks follow the 52-byte header one after the other in the order
heights, feature indices, name table, tile ids, tile columns, tile rows, minimap,
radar, and that the file ends with the radar block. Prints what it holds, one field
per line, numbers in decimal separated by blanks.

usage: tnt_layout.py <file>"""
import struct
import sys


def numbers(values):
    return " ".join(str(v) for v in values)


def main():
    data = open(sys.argv[1], "rb").read()
    (version, width, height, water, heights_at, features_at, names_at, name_count,
     ids_at, columns_at, rows_at, minimap_at, radar_at) = struct.unpack_from("<13i", data, 0)
    assert version == 0x4000, "version %#x" % version
    assert width > 0 and height > 0 and width % 2 == 0 and height % 2 == 0
    cells = width * height
    tiles = (width // 2) * (height // 2)

    expected_at = 52
    def block(offset, length, what):
        nonlocal expected_at
        assert offset == expected_at, "%s at %d, expected %d" % (what, offset, expected_at)
        expected_at = offset + length
        return data[offset:offset + length]

    heights = block(heights_at, cells, "heights")
    features = struct.unpack("<%dH" % cells, block(features_at, 2 * cells, "feature indices"))
    names = []
    if name_count == 0:
        assert names_at == 0, "name table offset %d without names" % names_at
    else:
        table = block(names_at, 132 * name_count, "name table")
        for i in range(name_count):
            (index,) = struct.unpack_from("<i", table, 132 * i)
            field = table[132 * i + 4:132 * (i + 1)]
            names.append((index, field[:field.index(b"\0")].decode("latin-1")))
    ids = struct.unpack("<%dI" % tiles, block(ids_at, 4 * tiles, "tile ids"))
    columns = block(columns_at, tiles, "tile columns")
    rows = block(rows_at, tiles, "tile rows")
    minimap_width, minimap_height = struct.unpack_from("<2i", data, minimap_at)
    assert (minimap_width, minimap_height) == (126, 126)
    minimap = block(minimap_at, 8 + 126 * 126, "minimap")[8:]
    radar_width, radar_height = struct.unpack_from("<2i", data, radar_at)
    assert 0 <= radar_width <= 512 and 0 <= radar_height <= 432
    radar = block(radar_at, 8 + radar_width * radar_height, "radar")[8:]
    assert expected_at == len(data), "%d bytes after the radar block" % (len(data) - expected_at)

    print("size %d %d" % (width, height))
    print("water %d" % water)
    for index, name in names:
        print("name %d %s" % (index, name))
    print("heights " + numbers(heights))
    print("features " + numbers(features))
    print("tileids " + numbers(ids))
    print("tilecolumns " + numbers(columns))
    print("tilerows " + numbers(rows))
    print("minimap " + numbers(minimap))
    print("radar %d %d %s" % (radar_width, radar_height, numbers(radar)))


main()
