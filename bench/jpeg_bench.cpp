// Terrain tile decoding: JpegImage::Decode of a 256 x 256 tile beside the codec's
// own decode loop over the same bytes with the same settings (fast integer
// transform, no fancy upsampling), which is what the command-line decoder runs
// without its process start and file output. The counter carries our time as a
// multiple of the reference.
#include "engine/jpegimage.h"

#include <benchmark/benchmark.h>

#include "bench/benchsupport.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <jpeglib.h>

namespace {

using bench::seconds;

constexpr int kTile = 256;

// A tile with smooth gradients and some texture, like terrain, written by our
// own writer and read back as bytes.
std::vector<uint8_t> makeTile(int quality) {
  std::vector<uint8_t> rgb(size_t(kTile) * kTile * 3);
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) {
      uint8_t* p = &rgb[(size_t(y) * kTile + x) * 3];
      p[0] = uint8_t(x + ((x * y) % 17));
      p[1] = uint8_t(y + ((x ^ y) % 23));
      p[2] = uint8_t((x + y) / 2);
    }
  const auto path = std::filesystem::temp_directory_path() / "jpeg_bench_tile.jpg";
  JpegImage::WriteFile(path.c_str(), rgb.data(), kTile, kTile, quality, nullptr);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

void referenceDecode(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out) {
  jpeg_decompress_struct decoder;
  jpeg_error_mgr error;
  decoder.err = jpeg_std_error(&error);
  jpeg_create_decompress(&decoder);
  jpeg_mem_src(&decoder, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&decoder, TRUE);
  decoder.dct_method = JDCT_IFAST;
  decoder.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&decoder);
  const size_t rowBytes = size_t(decoder.output_width) * decoder.output_components;
  out.resize(rowBytes * decoder.output_height);
  while (decoder.output_scanline < decoder.output_height) {
    JSAMPROW row = out.data() + rowBytes * decoder.output_scanline;
    jpeg_read_scanlines(&decoder, &row, 1);
  }
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);
}

void BM_DecodeTile(benchmark::State& state) {
  const std::vector<uint8_t> bytes = makeTile(int(state.range(0)));
  std::vector<uint8_t> reference;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    JpegImage* image = JpegImage::Decode(bytes.data(), bytes.size(), nullptr);
    auto middle = std::chrono::steady_clock::now();
    referenceDecode(bytes, reference);
    auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(image->pixels[0]);
    benchmark::DoNotOptimize(reference.data());
    JpegImage::Free(image);
    ours += seconds(middle - start);
    theirs += seconds(end - middle);
  }
  state.counters["ratio_vs_codec_loop"] = ours / theirs;
  state.counters["tile_bytes"] = double(bytes.size());
}

BENCHMARK(BM_DecodeTile)->Arg(75)->Arg(95);

}  // namespace

BENCHMARK_MAIN();
