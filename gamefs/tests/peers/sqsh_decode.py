#!/usr/bin/python3
"""Decodes one SQSH chunk file into a plain file, independently of the library:
type 2 through zlib.decompress, type 1 with the LZ77 rules below.

LZ77: groups of a flag byte and up to eight items (bit j set: item j is a 16-bit
little-endian word, position = word >> 4, length = (word & 15) + 2; else one literal
byte). A 4096-byte window starts zeroed, writing starts at position 1, and a word
with position 0 ends the stream.

usage: sqsh_decode.py <chunk> <output>"""
import struct
import sys
import zlib


def lz_decode(data):
    window = bytearray(4096)
    pos = 1
    out = bytearray()
    i = 0
    while True:
        flags = data[i]
        i += 1
        for bit in range(8):
            if flags >> bit & 1:
                (word,) = struct.unpack_from("<H", data, i)
                i += 2
                src = word >> 4
                if src == 0:
                    return bytes(out)
                for k in range((word & 15) + 2):
                    b = window[(src + k) & 4095]
                    out.append(b)
                    window[pos] = b
                    pos = (pos + 1) & 4095
            else:
                b = data[i]
                i += 1
                out.append(b)
                window[pos] = b
                pos = (pos + 1) & 4095


def unpack_chunk(chunk):
    assert chunk[:4] == b"SQSH"
    pack_type, encrypt = chunk[5], chunk[6]
    packed_size, unpacked_size, checksum = struct.unpack_from("<III", chunk, 7)
    packed = bytearray(chunk[19:19 + packed_size])
    assert len(packed) == packed_size and sum(packed) & 0xFFFFFFFF == checksum
    if encrypt:
        for i, b in enumerate(packed):
            k = i & 0xFF
            packed[i] = ((b - k) & 0xFF) ^ k
    data = zlib.decompress(bytes(packed)) if pack_type == 2 else lz_decode(packed)
    assert len(data) == unpacked_size, (len(data), unpacked_size)
    return data


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as source:
        unpacked = unpack_chunk(source.read())
    with open(sys.argv[2], "wb") as target:
        target.write(unpacked)
