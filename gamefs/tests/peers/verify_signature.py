#!/usr/bin/python3
"""Checks a package signature from first principles: parses the DER public key,
computes the 24-byte digest of the data, and tests the verify equation with pow().

usage: verify_signature.py <public key> <data file> <signature file>
Prints "valid" and exits 0, or prints "invalid" and exits 1."""
import struct
import sys


def der_length(buf, pos):
    first = buf[pos]
    pos += 1
    if first < 0x80:
        return first, pos
    count = first & 0x7F
    return int.from_bytes(buf[pos:pos + count], "big"), pos + count


def der_integers(buf):
    assert buf[0] == 0x30, "not a SEQUENCE"
    length, pos = der_length(buf, 1)
    end = pos + length
    values = []
    while pos < end:
        assert buf[pos] == 0x02, "not an INTEGER"
        length, pos = der_length(buf, pos + 1)
        values.append(int.from_bytes(buf[pos:pos + length], "big", signed=True))
        pos += length
    return values


def byte_checksum(data):
    s = x = si = xi = 0
    for i, b in enumerate(data):
        k = i & 0xFF
        s = (s + b) & 0xFF
        x ^= b
        si = (si + (b ^ k)) & 0xFF
        xi ^= (b + k) & 0xFF
    return s | x << 8 | si << 16 | xi << 24


def digest(data):
    mask = 0xFFFFFFFF
    words = len(data) // 4
    wsum = wxor = isum = ixor = 0
    for i in range(words):
        (w,) = struct.unpack_from("<I", data, 4 * i)
        j = words - 1 - i
        wsum = (wsum + w) & mask
        wxor ^= w
        isum = (isum + (w ^ j)) & mask
        ixor ^= (w + j) & mask
    return struct.pack("<6I", len(data) & mask, byte_checksum(data), wsum, wxor, isum, ixor)


def main():
    key_path, data_path, sig_path = sys.argv[1:4]
    p, q, g, y = der_integers(open(key_path, "rb").read())[:4]
    data = open(data_path, "rb").read()
    sig = open(sig_path, "rb").read()
    half = (q.bit_length() + 7) // 8
    assert len(sig) == 2 * half
    r = int.from_bytes(sig[:half], "big")
    s = int.from_bytes(sig[half:], "big")
    m = int.from_bytes(digest(data), "big")
    ok = 0 < r < q and 0 <= s < q and r == ((pow(g, s, p) * pow(y, r, p)) % p + m) % q
    print("valid" if ok else "invalid")
    sys.exit(0 if ok else 1)


main()
