#pragma once
// One small scene every device draws, and the committed images it must give
// exactly: sprites in every draw mode with the colour key, then a Gouraud
// triangle fan and a line strip (which the software devices do not draw).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "renderer/zephdevice.h"
#include "renderer/zephlibrary.h"

namespace goldenscene {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// 8 x 8 ARGB 1555 checker with a magenta hole in the middle.
inline std::vector<uint16_t> checker() {
  std::vector<uint16_t> texels(64);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) texels[y * 8 + x] = ((x + y) % 2 == 0) ? 0xFC00 : 0x83FF;
  texels[3 * 8 + 3] = texels[3 * 8 + 4] = texels[4 * 8 + 3] = texels[4 * 8 + 4] = 0xFC1F;
  return texels;
}

inline void quad(ZephVertex* v, float x, float y, float size, uint32_t diffuse) {
  const float xs[4] = {x, x + size, x + size, x};
  const float ys[4] = {y, y, y + size, y + size};
  const float us[4] = {0, 1, 1, 0};
  const float vs[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) v[i] = ZephVertex{xs[i], ys[i], 0.5f, 1, diffuse, 0, us[i], vs[i]};
}

// Draws the scene between BeginFrame and the caller's EndFrame and reads the
// 64 x 48 pixels at the top left.
inline std::vector<uint16_t> draw(IZephDevice& device) {
  std::vector<uint16_t> texels = checker();
  ZephTexture texture = device.CreateTexture(ZEPH_FORMAT_ARGB1555, 8, 8, texels.data(), 0, nullptr);
  EXPECT_NE(texture, nullptr);
  device.BeginFrame();
  device.SetColorKey(0xFFFF00FF);
  device.Clear(0xFF203040, 1, 1);
  device.BeginScene();
  device.SetDrawMode(ZEPH_DRAW_FILTER_POINT);
  device.SetDrawMode(ZEPH_DRAW_COLORKEY_ON);
  ZephVertex v[4];
  device.SetDrawMode(ZEPH_DRAW_OPAQUE);
  quad(v, 2, 2, 8, 0xFFFFFFFF);
  device.DrawSprite(texture, v);
  quad(v, 12, 2, 16, 0xFFFFFFFF);
  device.DrawSprite(texture, v);
  device.SetDrawMode(ZEPH_DRAW_TRANSLUCENT);
  quad(v, 20, 10, 16, 0xFFFFFFFF);
  device.DrawSprite(texture, v);
  device.SetDrawMode(ZEPH_DRAW_VERTEX_ALPHA);
  quad(v, 40, 2, 16, 0x40FFFFFF);
  device.DrawSprite(texture, v);
  device.SetDrawMode(ZEPH_DRAW_OPAQUE);
  device.SetRenderState(ZEPH_RENDERSTATE_TEXTUREHANDLE, 0);
  const ZephVertex fan[4] = {{4, 46, 0.5f, 1, 0xFFFF0000, 0, 0, 0},
                             {4, 30, 0.5f, 1, 0xFF00FF00, 0, 0, 0},
                             {30, 34, 0.5f, 1, 0xFF0000FF, 0, 0, 0},
                             {34, 46, 0.5f, 1, 0xFFFFFF00, 0, 0, 0}};
  device.DrawPrimitive(ZEPH_PRIM_TRIANGLEFAN, fan, 4);
  const ZephVertex strip[3] = {{40, 44, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                               {50, 30, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                               {62, 44, 0, 1, 0xFFFF00FF, 0, 0, 0}};
  device.DrawPrimitive(ZEPH_PRIM_LINESTRIP, strip, 3);
  device.EndScene();
  std::vector<uint16_t> pixels(kWidth * kHeight, 0);
  EXPECT_EQ(device.ReadPixels(0, 0, kWidth, kHeight, pixels.data()), kHeight);
  device.ReleaseTexture(&texture);
  return pixels;
}

inline std::vector<uint8_t> bmpOf(const std::vector<uint16_t>& pixels, const std::string& path) {
  EXPECT_TRUE(ZephWriteScreenshot(path.c_str(), kWidth, kHeight, [&](int32_t y, uint8_t* bgr) {
    ZephRow555ToBgr(pixels.data() + y * kWidth, kWidth, bgr);
  }));
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Compares the scene's pixels with renderer/tests/golden/<name>.bmp byte for
// byte; VENDRAK_UPDATE_GOLDEN=1 writes the file instead.
inline void expectGolden(const std::vector<uint16_t>& pixels, const std::string& name) {
  const std::string golden =
      std::string(VENDRAK_SOURCE_DIR) + "/renderer/tests/golden/" + name + ".bmp";
  const std::string made = std::string(VENDRAK_TEST_BINARY_DIR) + "/" + name + "_scene.bmp";
  if (std::getenv("VENDRAK_UPDATE_GOLDEN") != nullptr) {
    bmpOf(pixels, golden);
    return;
  }
  std::ifstream in(golden, std::ios::binary);
  const std::vector<uint8_t> expected(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(bmpOf(pixels, made), expected) << "compare " << made << " with " << golden;
}

}  // namespace goldenscene
