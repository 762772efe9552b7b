// Hostile JPEG streams (terrain tiles of other users' map packages) decode to a
// picture or to null, in RGB and onto a palette, never crashing, hanging or leaking.
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "engine/jpegimage.h"

// The library prints a warning or an error for nearly every damaged stream, which
// slows a run down for nothing. This definition, in the harness alone, hands every
// error manager to the library's own set-up and then takes its printing away; the
// programs keep their messages.
extern "C" jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* manager) {
  using StandardErrors = jpeg_error_mgr* (*)(jpeg_error_mgr*);
  static const auto library = reinterpret_cast<StandardErrors>(dlsym(RTLD_NEXT, "jpeg_std_error"));
  library(manager);
  manager->output_message = [](j_common_ptr) {};
  return manager;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint8_t palette[768];
  for (int i = 0; i < 768; ++i) palette[i] = uint8_t(i * 37);
  // The first byte picks the output form, so both paths see every stream.
  if (size == 0) return 0;
  const uint8_t* usePalette = (data[0] & 1) ? palette : nullptr;
  JpegImage* image = JpegImage::Decode(data + 1, size - 1, usePalette);
  if (image) {
    // Touch every row so a short buffer shows under the address checker.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < size_t(image->rowBytes) * size_t(image->height); ++i)
      sum = uint8_t(sum + image->pixels[i]);
  }
  JpegImage::Free(image);
  return 0;
}
