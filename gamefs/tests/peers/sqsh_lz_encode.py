#!/usr/bin/python3
"""Packs a file with the LZ77 method of SQSH chunks (pack type 1), independently of
the library, and writes the bare packed stream (no chunk header).

The encoder is an LZSS over a 4096-byte circular window that starts zeroed; input
enters at position 1 with a look-ahead of 17 bytes. Matches of 2 to 17 bytes are
found through a binary search tree over window positions, keyed by the 17 bytes
from each position (compared as signed bytes); among equally long matches on the
search path the deepest node wins, and a full-length match takes the old node's
place. Node 4096 is the root (its larger child is the top node) and 0 means "no
node": position 0 is never inserted, so it never gets a parent or children.

usage: sqsh_lz_encode.py <input> <output>"""
import sys

SIZE = 4096
MASK = SIZE - 1
LONGEST = 17
ROOT = SIZE
NONE = 0


def signed(byte):
    return byte - 256 if byte > 127 else byte


class Tree:
    def __init__(self, window):
        self.window = window
        self.up = [NONE] * (SIZE + 1)
        self.low = [NONE] * (SIZE + 1)
        self.high = [NONE] * (SIZE + 1)

    def only(self, p):
        self.high[ROOT] = p
        self.up[p] = ROOT
        self.low[p] = self.high[p] = NONE

    def _relink(self, parent, old, new):
        if self.high[parent] == old:
            self.high[parent] = new
        else:
            self.low[parent] = new
        if new != NONE:
            self.up[new] = parent

    def insert(self, p):
        """Returns (length, position) of the best match among the nodes."""
        if p == 0:
            return 0, None
        w = self.window
        node = self.high[ROOT]
        if node == NONE:
            self.high[ROOT] = p
            self.up[p] = ROOT
            self.low[p] = self.high[p] = NONE
            return 0, None
        best, where = 0, None
        while True:
            n = 0
            while n < LONGEST and w[(p + n) & MASK] == w[(node + n) & MASK]:
                n += 1
            if n >= best:
                best, where = n, node
            if n == LONGEST:
                # p takes node's place with its children; node leaves the tree
                self.low[p], self.high[p] = self.low[node], self.high[node]
                for child in (self.low[p], self.high[p]):
                    if child != NONE:
                        self.up[child] = p
                self._relink(self.up[node], node, p)
                self.up[node] = NONE
                return best, where
            side = self.low if signed(w[(p + n) & MASK]) < signed(w[(node + n) & MASK]) else self.high
            if side[node] == NONE:
                side[node] = p
                self.up[p] = node
                self.low[p] = self.high[p] = NONE
                return best, where
            node = side[node]

    def delete(self, p):
        if self.up[p] == NONE:
            return
        if self.low[p] == NONE:
            heir = self.high[p]
        elif self.high[p] == NONE:
            heir = self.low[p]
        else:
            heir = self.low[p]
            if self.high[heir] != NONE:
                while self.high[heir] != NONE:
                    heir = self.high[heir]
                # the predecessor leaves its place first
                self._relink(self.up[heir], heir, self.low[heir])
                self.low[heir] = self.low[p]
                self.up[self.low[p]] = heir
            self.high[heir] = self.high[p]
            self.up[self.high[p]] = heir
        self._relink(self.up[p], p, heir)
        self.up[p] = NONE


def encode(data):
    window = bytearray(SIZE)
    tree = Tree(window)
    tree.only(1)
    out = bytearray()
    group = []  # (is_reference, bytes)

    def add(item):
        group.append(item)
        if len(group) == 8:
            flush()

    def flush():
        out.append(sum(1 << j for j, (ref, _) in enumerate(group) if ref))
        for _, body in group:
            out.extend(body)
        group.clear()

    taken = min(LONGEST, len(data))
    window[1:1 + taken] = data[:taken]
    ahead, current = taken, 1
    length, position = 0, None
    while ahead > 0:
        length = min(length, ahead)
        if length <= 1:
            add((False, bytes([window[current]])))
            steps = 1
        else:
            word = position << 4 | (length - 2)
            add((True, bytes([word & 0xFF, word >> 8])))
            steps = length
        for _ in range(steps):
            oldest = (current + LONGEST) & MASK
            tree.delete(oldest)
            if taken < len(data):
                window[oldest] = data[taken]
                taken += 1
            else:
                ahead -= 1
            current = (current + 1) & MASK
            if ahead > 0:
                found, where = tree.insert(current)
                length = found
                if where is not None:
                    position = where
    group.append((True, b"\0\0"))
    flush()
    return bytes(out)


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as source:
        packed = encode(source.read())
    with open(sys.argv[2], "wb") as target:
        target.write(packed)
