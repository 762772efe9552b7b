// JPEG decoding from memory and compression to a file. The codec reports fatal
// errors through an exit hook that must not return; ours jumps back to the call
// that started the codec, which releases everything and reports the failure, so a
// damaged tile from a map package never ends the program.
#include "engine/jpegimage.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <span>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/os/files.h"

namespace {

// The standard error manager followed by the jump point of the running call. Only
// trivially destructible objects live between a setjmp and its longjmp.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// The library's source record followed by the caller's buffer.
struct MemorySource {
  jpeg_source_mgr pub;
  const JOCTET* start;
  size_t size;
  bool rewound;  // the buffer has been handed over a second time
};

struct DecodeState {
  jpeg_decompress_struct decoder;
  JpegErrorManager error;
  JpegImage* image;
};

struct EncodeState {
  jpeg_compress_struct encoder;
  JpegErrorManager error;
  FILE* stream;
  char* bytes;
  size_t length;
};

void initSource(j_decompress_ptr) {}

void terminateSource(j_decompress_ptr) {}

// At the end of the data the whole buffer is handed over again from its start: a
// stream cut short then meets its start-of-image marker a second time, which the
// decoder refuses, so a truncated tile fails instead of waiting for more bytes.
// A damaged header can swallow that marker as table data and run round the
// buffer for ever, so the end of the data met a second time is an error.
boolean fillInputBuffer(j_decompress_ptr decoder) {
  auto* source = reinterpret_cast<MemorySource*>(decoder->src);
  if (source->rewound) ERREXIT(decoder, JERR_INPUT_EOF);
  source->rewound = true;
  source->pub.next_input_byte = source->start;
  source->pub.bytes_in_buffer = source->size;
  return TRUE;
}

void skipInputData(j_decompress_ptr decoder, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = decoder->src;
  const size_t step = std::min<size_t>(size_t(count), source->bytes_in_buffer);
  source->next_input_byte += step;
  source->bytes_in_buffer -= step;
}

// The caller's palette becomes the decoder's colour map. Output is forced to RGB so
// that a grey picture is mapped onto the same palette instead of onto grey levels
// of the codec's own choosing.
void useCallerPalette(j_decompress_ptr decoder, const uint8_t* palette768) {
  JSAMPARRAY map =
      (*decoder->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(decoder), JPOOL_IMAGE, 256, 3);
  for (int i = 0; i < 256; ++i) {
    map[0][i] = palette768[3 * i];
    map[1][i] = palette768[3 * i + 1];
    map[2][i] = palette768[3 * i + 2];
  }
  decoder->out_color_space = JCS_RGB;
  decoder->quantize_colors = TRUE;
  decoder->dither_mode = JDITHER_FS;
  decoder->desired_number_of_colors = 256;
  decoder->colormap = map;
  decoder->actual_number_of_colors = 256;
}

// Checked before the decoder allocates its own whole-image buffers (progressive
// streams keep every coefficient): the header's size is outside input.
bool withinPixelCap(const jpeg_decompress_struct& decoder) {
  const uint64_t components = uint64_t(std::max(decoder.num_components, 3));
  return uint64_t(decoder.image_width) * decoder.image_height * components <=
         JpegImage::kMaxPixelBytes;
}

JpegImage* allocateImage(const jpeg_decompress_struct& decoder) {
  auto* image = static_cast<JpegImage*>(std::malloc(sizeof(JpegImage)));
  if (!image) return nullptr;
  image->width = int32_t(decoder.output_width);
  image->height = int32_t(decoder.output_height);
  image->components = decoder.out_color_components;
  image->rowBytes = int32_t(decoder.output_width * uint32_t(decoder.output_components));
  image->pixels =
      static_cast<uint8_t*>(std::malloc(size_t(image->rowBytes) * size_t(image->height)));
  if (!image->pixels) {
    std::free(image);
    return nullptr;
  }
  return image;
}

// Runs under the jump point set by JpegImage::Decode. Leaves the result in
// state.image so that a jump out of the codec can still free it.
bool decodePicture(DecodeState& state, const uint8_t* palette768) {
  j_decompress_ptr decoder = &state.decoder;
  if (jpeg_read_header(decoder, TRUE) != JPEG_HEADER_OK || !withinPixelCap(state.decoder))
    return false;
  if (palette768) useCallerPalette(decoder, palette768);
  decoder->dct_method = JDCT_IFAST;
  decoder->do_fancy_upsampling = FALSE;
  decoder->do_block_smoothing = FALSE;
  jpeg_start_decompress(decoder);
  state.image = allocateImage(state.decoder);
  if (!state.image) return false;
  while (decoder->output_scanline < decoder->output_height) {
    JSAMPROW row =
        state.image->pixels + size_t(decoder->output_scanline) * size_t(state.image->rowBytes);
    if (jpeg_read_scanlines(decoder, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(decoder);
  return true;
}

// Runs under the jump point set by JpegImage::WriteFile; the compressed bytes
// collect in state.stream.
void encodePicture(EncodeState& state, const uint8_t* pixels, int32_t width, int32_t height,
                   int32_t quality, const uint8_t* palette768) {
  j_compress_ptr encoder = &state.encoder;
  jpeg_stdio_dest(encoder, state.stream);
  // The codec refuses sizes outside its range; a negative one must not wrap.
  encoder->image_width = JDIMENSION(std::max(width, 0));
  encoder->image_height = JDIMENSION(std::max(height, 0));
  encoder->input_components = 3;
  encoder->in_color_space = JCS_RGB;
  jpeg_set_defaults(encoder);
  jpeg_set_quality(encoder, quality, TRUE);
  jpeg_start_compress(encoder, TRUE);
  const size_t rowBytes = size_t(width) * 3;
  JSAMPARRAY expanded = nullptr;
  if (palette768)
    expanded = (*encoder->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(encoder), JPOOL_IMAGE,
                                             JDIMENSION(rowBytes), 1);
  while (encoder->next_scanline < encoder->image_height) {
    const size_t y = encoder->next_scanline;
    JSAMPROW row;
    if (expanded) {
      const uint8_t* indices = pixels + y * size_t(width);
      for (size_t x = 0; x < size_t(width); ++x)
        std::copy_n(palette768 + 3 * size_t(indices[x]), 3, expanded[0] + 3 * x);
      row = expanded[0];
    } else {
      row = const_cast<JSAMPROW>(pixels + y * rowBytes);
    }
    jpeg_write_scanlines(encoder, &row, 1);
  }
  jpeg_finish_compress(encoder);
}

}  // namespace

void JpegImage::ErrorExit(jpeg_common_struct* codec) {
  (*codec->err->output_message)(codec);
  std::longjmp(reinterpret_cast<JpegErrorManager*>(codec->err)->jump, 1);
}

void JpegMemorySource(jpeg_decompress_struct* decoder, const uint8_t* data, size_t size) {
  if (!decoder->src)
    decoder->src = static_cast<jpeg_source_mgr*>((*decoder->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(decoder), JPOOL_PERMANENT, sizeof(MemorySource)));
  auto* source = reinterpret_cast<MemorySource*>(decoder->src);
  source->pub.init_source = initSource;
  source->pub.fill_input_buffer = fillInputBuffer;
  source->pub.skip_input_data = skipInputData;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = terminateSource;
  source->start = data;
  source->size = size;
  source->rewound = false;
  source->pub.next_input_byte = data;
  source->pub.bytes_in_buffer = size;
}

JpegImage* JpegImage::Decode(const uint8_t* data, size_t size, const uint8_t* palette768) {
  if (!data || size == 0) return nullptr;
  DecodeState state;
  state.image = nullptr;
  state.decoder.err = jpeg_std_error(&state.error.pub);
  state.error.pub.error_exit = ErrorExit;
  // jpeg_create_decompress clears the decoder's memory manager before anything can
  // fail, so destroying after a jump from any point is safe.
  if (setjmp(state.error.jump) == 0) {
    jpeg_create_decompress(&state.decoder);
    JpegMemorySource(&state.decoder, data, size);
    if (decodePicture(state, palette768)) {
      jpeg_destroy_decompress(&state.decoder);
      return state.image;
    }
  }
  Free(state.image);
  jpeg_destroy_decompress(&state.decoder);
  return nullptr;
}

void JpegImage::Free(JpegImage* image) {
  if (!image) return;
  std::free(image->pixels);
  std::free(image);
}

int32_t JpegImage::WriteFile(const char* path, const uint8_t* pixels, int32_t width, int32_t height,
                             int32_t quality, const uint8_t* palette768) {
  if (!path || !pixels) return 0;
  EncodeState state;
  state.bytes = nullptr;
  state.length = 0;
  state.encoder.err = jpeg_std_error(&state.error.pub);
  state.error.pub.error_exit = ErrorExit;
  state.stream = open_memstream(&state.bytes, &state.length);
  bool encoded = false;
  if (state.stream && setjmp(state.error.jump) == 0) {
    jpeg_create_compress(&state.encoder);
    encodePicture(state, pixels, width, height, quality, palette768);
    encoded = true;
  }
  if (state.stream) {
    jpeg_destroy_compress(&state.encoder);
    encoded = std::fclose(state.stream) == 0 && encoded;
  }
  // The whole file is written beside the target and renamed over it, so a failed
  // write never destroys an earlier picture of the same name.
  bool written = false;
  if (encoded) {
    written = os::writeFileReplacing(
        path, std::span(reinterpret_cast<const uint8_t*>(state.bytes), state.length));
    if (!written) std::fprintf(stderr, "can't open %s\n", path);
  }
  std::free(state.bytes);
  return written ? 1 : 0;
}
