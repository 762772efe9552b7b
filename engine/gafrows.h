#pragma once
// The run-length codes of one row of a form-1 frame, shared by every routine that
// draws such frames.

#include <cstddef>
#include <cstdint>

// Walks one form-1 row, data[0..size): odd codes skip code / 2 pixels, codes with
// bit 1 repeat the next byte code / 4 + 1 times, the others copy that many bytes.
// For each run it calls run(x, n, literal, value) with the run's first column and
// length; `literal` points at the n copied bytes, or is null for a repeat of
// `value`. It stops at the end of the data, at a run the data cannot hold, and
// once a run would start past lastColumn, so nothing is read past `size`.
template <class Run>
void walkForm1Row(const uint8_t* data, size_t size, int64_t lastColumn, const Run& run) {
  size_t p = 0;
  int64_t x = 0;
  while (p < size && x <= lastColumn) {
    const uint8_t code = data[p++];
    if (code & 1) {
      x += code >> 1;
      continue;
    }
    const int64_t n = (code >> 2) + 1;
    if (code & 2) {
      if (p >= size) return;
      run(x, n, nullptr, data[p++]);
    } else {
      if (size - p < size_t(n)) return;
      run(x, n, data + p, 0);
      p += size_t(n);
    }
    x += n;
  }
}
