#pragma once
// The software rasteriser behind both 3D stand-ins (the Direct3D subset and the
// Glide library): transformed-and-lit vertices into a 16-bit colour buffer with an
// optional 16-bit depth buffer. Every pixel comes out the same on every build:
// edges are tested in 28.4 fixed point, attributes are defined by barycentric
// interpolation in double precision in one fixed order, and colours are combined
// in integers. Triangles walk their edges row by row and step their attributes in
// fixed point wherever that rounds exactly as the double-precision rules do, and
// common states draw through span loops made for them.

#include <cstdint>
#include <memory>

namespace raster3d {

namespace rules {
struct Fragment;
}

enum class PixelFormat : uint8_t {
  Rgb565,
  Xrgb1555,  // 555 with the top bit unused: reads as opaque
  Argb1555,
  Argb4444,
  Rgb332,
  Pal8,
};

int bytesPerPixel(PixelFormat format);
// A pixel of the format widened to 0xAARRGGBB (channels replicate their top bits).
// Pal8 looks the index up in the palette (0x00RRGGBB entries, read as opaque).
uint32_t expand(PixelFormat format, uint32_t raw, const uint32_t* palette);
// 0xAARRGGBB cut to a 16-bit target pixel (Rgb565, Xrgb1555, Argb1555, Argb4444).
uint16_t pack(PixelFormat format, uint32_t argb);

struct Texture {
  PixelFormat format = PixelFormat::Rgb565;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;  // bytes between rows
  const uint8_t* pixels = nullptr;
  const uint32_t* palette = nullptr;  // 256 entries for Pal8

  bool operator==(const Texture&) const = default;
};

struct Target {
  PixelFormat format = PixelFormat::Rgb565;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;  // bytes
  uint8_t* pixels = nullptr;
  uint16_t* depth = nullptr;  // null: no depth buffer
  int32_t depthPitch = 0;     // bytes
};

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;  // exclusive
  int32_t bottom = 0;
};

// Screen position in pixels, z from 0 (near) to 1 (far), q = 1/w for perspective,
// colour 0xAARRGGBB, texture coordinates 0..1 across the texture.
struct Vertex {
  float x = 0;
  float y = 0;
  float z = 0;
  float q = 1;
  uint32_t color = 0xFFFFFFFF;
  float u = 0;
  float v = 0;
};

enum class Factor : uint8_t {
  Zero,
  One,
  SrcColor,
  InvSrcColor,
  SrcAlpha,
  InvSrcAlpha,
  DstAlpha,
  InvDstAlpha,
  DstColor,
  InvDstColor,
  SrcAlphaSaturate,
};

// How a colour or alpha channel is made from the iterated (vertex), texture and
// constant values: func(local, other) scaled by factor.
enum class CombineFunction : uint8_t {
  Zero,
  Local,
  LocalAlpha,
  ScaleOther,
  ScaleOtherAddLocal,
  ScaleOtherSubLocal,
};
enum class CombineSource : uint8_t { Iterated, Texture, Constant };
enum class CombineFactor : uint8_t {
  Zero,
  One,
  Local,
  LocalAlpha,
  OtherAlpha,
  TextureAlpha,
};
struct Combine {
  CombineFunction function = CombineFunction::Local;
  CombineFactor factor = CombineFactor::One;
  CombineSource local = CombineSource::Iterated;
  CombineSource other = CombineSource::Texture;
  bool invert = false;

  bool operator==(const Combine&) const = default;
};

enum class Compare : uint8_t {
  Never,
  Less,
  Equal,
  LessEqual,
  Greater,
  NotEqual,
  GreaterEqual,
  Always
};
enum class Cull : uint8_t { None, Clockwise, CounterClockwise };
enum class KeyMode : uint8_t {
  Off,
  RawTexel,  // the texel's stored value (a palette index for Pal8) equals the key
  Color,     // the texel's colour (0x00RRGGBB) equals the key
};

struct State {
  const Texture* texture = nullptr;
  bool bilinear = false;
  bool clampU = false;
  bool clampV = false;
  KeyMode keyMode = KeyMode::Off;
  uint32_t key = 0;
  Combine color{};
  Combine alpha{};
  uint32_t constantColor = 0;
  bool blend = false;
  Factor srcColor = Factor::One;
  Factor dstColor = Factor::Zero;
  Factor srcAlpha = Factor::One;
  Factor dstAlpha = Factor::Zero;
  bool depthTest = false;
  Compare depthCompare = Compare::LessEqual;
  bool depthWrite = false;
  int32_t depthBias = 0;
  Cull cull = Cull::None;

  bool operator==(const State&) const = default;
};

struct Stats {
  uint32_t triangles = 0;
  uint32_t lines = 0;
  uint32_t points = 0;
  uint32_t spans = 0;
  uint32_t vertices = 0;
  uint64_t pixels = 0;
  // Of those, the pixels the span loops drew in vector blocks of 128, 256 and 512
  // bits (by spans::VectorWidth): which of the loops drew shows here.
  uint64_t vectorPixels[3] = {};
};

class DrawCache;
struct RectangleKey;

class Rasteriser {
 public:
  Rasteriser();
  ~Rasteriser();
  Rasteriser(Rasteriser&&) noexcept;
  Rasteriser& operator=(Rasteriser&&) noexcept;

  void setTarget(const Target& target);
  const Target& target() const { return m_target; }
  // Drawing is limited to this rectangle and the target.
  void setClip(const Rect& clip) { m_clip = clip; }
  const Rect& clip() const { return m_clip; }
  State& state() { return m_state; }
  const State& state() const { return m_state; }
  Stats& stats() { return m_stats; }

  void triangle(const Vertex& a, const Vertex& b, const Vertex& c);
  // The fan (a, b, c), (a, c, d): the same pixels and statistics as those two
  // triangles, drawn in whole rows when they make a textured rectangle.
  void quad(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d);
  void line(const Vertex& a, const Vertex& b);
  void point(const Vertex& a);

  // Fills the rectangle (cut to the target) with a raw target pixel and/or depth.
  void fillColor(const Rect& rect, uint16_t raw);
  void fillDepth(const Rect& rect, uint16_t depth);

 private:
  // Fills the rectangle (cut to the target) of a 16-bit buffer of the target's size.
  void fillPixels(uint8_t* pixels, int32_t pitch, const Rect& rect, uint16_t value);
  friend class TriangleDrawer;
  // The general pixel pipeline: texel, colour key, combine, depth, blend.
  void shade(int32_t x, int32_t y, const rules::Fragment& f);
  // Whether the pipeline reads or writes depth.
  bool usesDepth() const {
    return m_target.depth != nullptr && (m_state.depthTest || m_state.depthWrite);
  }
  Rect bounds() const {
    return Rect{m_clip.left > 0 ? m_clip.left : 0, m_clip.top > 0 ? m_clip.top : 0,
                m_clip.right < m_target.width ? m_clip.right : m_target.width,
                m_clip.bottom < m_target.height ? m_clip.bottom : m_target.height};
  }
  // Draws a plain rectangle as the last one of its key was drawn, when the span
  // set-up is still the one it was drawn in; false otherwise.
  bool drawPlanned(const RectangleKey& key, int64_t originX, int64_t originY);
  // What drawing keeps from one call to the next (made on the first triangle).
  DrawCache& cache();

  Target m_target;
  Rect m_clip;
  State m_state;
  Stats m_stats;
  std::unique_ptr<DrawCache> m_cache;
};

}  // namespace raster3d
