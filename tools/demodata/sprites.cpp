/*
 * Draws feature sprites and model textures as 8-bit canvases of palette indices, turns them into
 * GAF frame records and writes them with GafWriter. WriteSprites groups one archive's sprite
 * recipes by GAF name. Each recipe becomes a sequence whose frames come from draw, or, for recipes
 * with subFrames, a three-layer composite. WriteModelTextures puts three patterned textures and
 * one emblem sequence per side into a single file. Colours are Shade indices, so a pixel's look
 * depends on the palette that shows it.
 */
#include "tools/demodata/sprites.h"

#include "engine/gafframe.h"
#include "engine/gafwriter.h"
#include "tools/demodata/demofiles.h"
#include "tools/demodata/models.h"
#include "tools/demodata/palettes.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace demodata {

namespace {

// An 8-bit picture being drawn, every pixel the transparent index at first.
class Canvas {
 public:
  // Every pixel starts as the key, so anything left undrawn stays transparent.
  Canvas(int width, int height, uint8_t key)
      : m_width(width), m_height(height), m_key(key), m_pixels(size_t(width * height), key) {}

  int width() const { return m_width; }
  int height() const { return m_height; }
  uint8_t key() const { return m_key; }
  const std::vector<uint8_t>& pixels() const { return m_pixels; }

  // Pixels outside the canvas are dropped, so shapes may spill over the edges.
  void put(int x, int y, uint8_t colour) {
    if (x >= 0 && y >= 0 && x < m_width && y < m_height) m_pixels[size_t(y * m_width + x)] = colour;
  }
  // Corners are inclusive, and the two leftmost columns are two shades darker; Shade clamps the
  // result to the ramp.
  void rect(int x0, int y0, int x1, int y1, Ramp ramp, int shade) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) put(x, y, Shade(ramp, shade + (x - x0 < 2 ? -2 : 0)));
  }
  // An ellipse lit from the top left: brighter towards the light, specked by noise.
  void blob(int cx, int cy, int rx, int ry, Ramp ramp, uint32_t seed) {
    for (int y = cy - ry; y <= cy + ry; ++y)
      for (int x = cx - rx; x <= cx + rx; ++x) {
        const int dx = x - cx, dy = y - cy;
        // A point is inside when dx²·ry² + dy²·rx² ≤ rx²·ry², worked out in long.
        const long inside = long(dx) * dx * ry * ry + long(dy) * dy * rx * rx;
        if (inside > long(rx) * rx * ry * ry) continue;
        // The shade is 12 at the centre, higher towards the top left and lower towards the bottom
        // right. With rx 17 and ry 18, the point (10, 10) from the centre gets 12 - 120/35 = 9,
        // before a speck of -2 to 2.
        const int light = 12 - (dx + dy) * 6 / std::max(1, rx + ry);
        const int speck = int(Noise::At(seed, x, y) % 5) - 2;
        put(x, y, Shade(ramp, light + speck));
      }
  }
  // A triangle of rows from the apex (narrow) to the base (wide).
  void cone(int cx, int top, int bottom, int halfWidth, Ramp ramp, uint32_t seed) {
    for (int y = top; y <= bottom; ++y) {
      // The half width grows linearly from 0 at the apex to halfWidth at the base, and each row
      // shades from 11 at its left end to 5 at its right, plus 0 to 2 of noise.
      const int half = halfWidth * (y - top) / std::max(1, bottom - top);
      for (int x = cx - half; x <= cx + half; ++x)
        put(x, y,
            Shade(ramp, 11 - (x - cx + half) * 6 / std::max(1, 2 * half) +
                            int(Noise::At(seed, x, y) % 3)));
    }
  }

 private:
  int m_width, m_height;
  uint8_t m_key;
  std::vector<uint8_t> m_pixels;
};

// Sprites keep their foot on the feature's reference point.
GafFrameRecord frameOf(const Canvas& canvas, uint8_t compression, int originX, int originY) {
  std::optional<GafFrameRecord> frame =
      GafWriter::MakeFrame(canvas.pixels().data(), uint16_t(canvas.width()),
                           uint16_t(canvas.height()), canvas.key(), compression);
  frame->originX = int16_t(originX);
  frame->originY = int16_t(originY);
  frame->delay = 4;
  return *frame;
}

// Frame `f` of a sprite: trees sway, crystals glint, everything else stands still
// but for its speckles.
Canvas draw(const SpriteRecipe& recipe, int f, uint8_t key) {
  // Mixing the frame number into the seed gives each frame its own speckles; sway runs 0, 1, -1
  // over frames 0, 1, 2 and then repeats.
  const uint32_t seed = recipe.seed * 31 + uint32_t(f);
  const int sway = f % 3 == 1 ? 1 : f % 3 == 2 ? -1 : 0;
  switch (recipe.kind) {
    case SpriteKind::Tree: {
      Canvas c(40, 56, key);
      c.rect(17, 30, 22, 53, kRampBark, 8);
      c.blob(20 + sway, 20, 17, 18, kRampFoliage, seed);
      c.blob(12 + sway, 27, 8, 7, kRampFoliage, seed + 1);
      return c;
    }
    case SpriteKind::Pine: {
      Canvas c(32, 60, key);
      c.rect(14, 46, 17, 57, kRampBark, 6);
      c.cone(16 + sway, 2, 24, 9, kRampFoliage, seed);
      c.cone(16 + sway, 12, 36, 13, kRampFoliage, seed + 1);
      c.cone(16, 22, 48, 15, kRampFoliage, seed + 2);
      return c;
    }
    case SpriteKind::Bush: {
      Canvas c(28, 24, key);
      c.blob(14, 14, 12, 8, kRampMoss, seed);
      c.blob(9 + sway, 10, 6, 5, kRampFoliage, seed + 1);
      return c;
    }
    case SpriteKind::Rock: {
      Canvas c(36, 26, key);
      c.blob(17, 15, 15, 9, kRampStone, seed);
      c.blob(25, 17, 8, 6, kRampAccent, seed + 1);
      return c;
    }
    case SpriteKind::Pebbles: {
      Canvas c(30, 20, key);
      Noise noise(seed);
      for (int i = 0; i < 9; ++i)
        c.blob(3 + int(noise.Below(24)), 3 + int(noise.Below(14)), 2, 2, kRampStone, seed + i);
      return c;
    }
    case SpriteKind::Scrap: {
      Canvas c(34, 22, key);
      Noise noise(seed);
      for (int i = 0; i < 6; ++i) {
        const int x = 2 + int(noise.Below(24)), y = 4 + int(noise.Below(12));
        c.rect(x, y, x + 3 + int(noise.Below(5)), y + 1 + int(noise.Below(4)), kRampRust,
               4 + int(noise.Below(8)));
      }
      return c;
    }
    case SpriteKind::Crystal: {
      Canvas c(20, 44, key);
      c.cone(10, 2, 30, 8, kRampIce, seed);
      for (int y = 30; y < 42; ++y) {
        // Below the cone, rows narrow from half width 8 at y 30 to 0 at y 41, making a pointed
        // foot.
        const int half = 8 * (42 - y) / 12;
        for (int x = 10 - half; x <= 10 + half; ++x) c.put(x, y, Shade(kRampIce, 6));
      }
      // The glint moves one pixel right and two down per frame.
      c.put(8 + f, 10 + 2 * f, Shade(kRampBone, 15));
      return c;
    }
    case SpriteKind::Dot: {
      Canvas c(1, 1, key);
      c.put(0, 0, Shade(kRampFoliage, 10));
      return c;
    }
  }
  return Canvas(1, 1, key);
}

GafSequenceRecord sequenceRecord(const SpriteRecipe& recipe) {
  // Sprites differ in their transparent index, as the files of a set do.
  const uint8_t key = recipe.seed % 2 ? 9 : 0;
  GafSequenceRecord sequence;
  sequence.name = recipe.sequence;
  sequence.loop = recipe.frameCount > 1;
  for (int f = 0; f < recipe.frameCount; ++f) {
    const Canvas canvas = draw(recipe, f, key);
    // The foot sits at the middle of the width and at seven eighths of the height, so a 40 x 56
    // tree has its origin at (20, 49).
    const int originX = canvas.width() / 2, originY = canvas.height() * 7 / 8;
    if (!recipe.subFrames) {
      sequence.frames.push_back(frameOf(canvas, recipe.compression, originX, originY));
      continue;
    }
    // Stems under the leaves, then a shadow drawn through the alpha table.
    Canvas stems(canvas.width(), canvas.height(), key);
    // Two-pixel bars start at x 6 and repeat every five pixels, stopping before the last six
    // columns; they run from half height to two rows above the bottom.
    for (int x = 6; x < canvas.width() - 6; x += 5)
      stems.rect(x, canvas.height() / 2, x + 1, canvas.height() - 2, kRampBark, 7);
    Canvas shadow(canvas.width(), 4, key);
    shadow.rect(2, 0, canvas.width() - 3, 3, kRampGround, 2);
    GafFrameRecord composite;
    composite.width = uint16_t(canvas.width());
    composite.height = uint16_t(canvas.height());
    composite.originX = int16_t(originX);
    composite.originY = int16_t(originY);
    composite.delay = 4;
    // The layers are in drawing order: stems, the sprite itself, then the four-row raw shadow with
    // origin row 2, which is the only translucent layer.
    composite.subFrames = {frameOf(stems, recipe.compression, originX, originY),
                           frameOf(canvas, recipe.compression, originX, originY),
                           frameOf(shadow, GafFrame::kRaw, originX, 2)};
    composite.subFrames[2].translucent = 1;
    sequence.frames.push_back(composite);
  }
  return sequence;
}

GafSequenceRecord texture(const std::string& name, int size, Ramp ramp, int pattern) {
  Canvas c(size, size, 0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // Pattern 0 is plating with dark seams every 16 pixels and a bright rivet at (2, 2) in each
      // square. Pattern 1 is three-row bands alternating -3 and +2. Pattern 2 is a diagonal ramp
      // from shade 6 to 14. Each pattern gets 0 or 1 of noise, seeded by the pattern number.
      int shade = 9;
      if (pattern == 0)
        shade += (x % 16 == 0 || y % 16 == 0) ? -4 : (x % 16 == 2 && y % 16 == 2) ? 4 : 0;
      if (pattern == 1) shade += (y / 3) % 2 ? -3 : 2;
      if (pattern == 2) shade = 6 + (x + y) * 9 / (2 * size);
      c.put(x, y, Shade(ramp, shade + int(Noise::At(uint32_t(pattern), x, y) % 2)));
    }
  GafSequenceRecord sequence;
  sequence.name = name;
  sequence.frames.push_back(frameOf(c, GafFrame::kRaw, 0, 0));
  return sequence;
}

// Ten frames of a side's emblem, one per player colour; the model renderer shows
// the frame of the unit's player.
GafSequenceRecord emblem(const std::string& name, int shape) {
  static constexpr Ramp kPlayerRamps[] = {kRampTeam, kRampRust,  kRampWater, kRampSand, kRampMoss,
                                          kRampDusk, kRampEmber, kRampIce,   kRampBone, kRampSteel};
  GafSequenceRecord sequence;
  sequence.name = name;
  for (const Ramp ramp : kPlayerRamps) {
    Canvas c(16, 16, 0);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // dx and dy are twice the distance from the centre, so they are odd, from 1 to 15. Shape 0
        // is a diamond, shape 1 a band where dx lies within 6 of 15 - dy, and shape 2 a disc of
        // radius 7, since 196 is 14².
        const int dx = std::abs(2 * x - 15), dy = std::abs(2 * y - 15);
        const bool inside = shape == 0   ? dx + dy < 16
                            : shape == 1 ? (dy < 12 && std::abs(dx - (15 - dy)) < 6)
                                         : dx * dx + dy * dy < 196;
        // Inside the shape, the shade falls from 12 at the middle rows to 9 at the top and bottom
        // rows; outside it is steel shade 5.
        c.put(x, y, inside ? Shade(ramp, 12 - dy / 4) : Shade(kRampSteel, 5));
      }
    sequence.frames.push_back(frameOf(c, GafFrame::kRaw, 0, 0));
  }
  return sequence;
}

}  // namespace

bool WriteSprites(const DemoSet& set, Archive archive) {
  // One file per name, its sequences in the set's order.
  std::map<std::string, std::vector<GafSequenceRecord>> files;
  std::vector<std::string> order;
  for (const SpriteRecipe& recipe : set.sprites) {
    if (recipe.archive != archive) continue;
    if (!files.contains(recipe.gaf)) order.push_back(recipe.gaf);
    files[recipe.gaf].push_back(sequenceRecord(recipe));
  }
  for (const std::string& name : order) {
    const std::string path = "anims\\" + name + ".gaf";
    if (!MakeParentFolders(path) || !GafWriter::WriteFile(path.c_str(), files[name]))
      return Failed("cannot write", path);
  }
  return true;
}

bool WriteModelTextures(const DemoSet& set) {
  const std::vector<std::string> names = ModelTextureNames();
  // ModelTextureNames must give at least three names: they become 32-pixel steel plating, 32-pixel
  // stone bands and a 16-pixel ice ramp.
  std::vector<GafSequenceRecord> sequences = {texture(names[0], 32, kRampSteel, 0),
                                              texture(names[1], 32, kRampStone, 1),
                                              texture(names[2], 16, kRampIce, 2)};
  int shape = 0;
  for (const SideRecipe& side : set.sides) sequences.push_back(emblem(SideLogo(side), shape++ % 3));
  const char path[] = "textures\\demotex.gaf";
  if (!MakeParentFolders(path) || !GafWriter::WriteFile(path, sequences))
    return Failed("cannot write", path);
  return true;
}

}  // namespace demodata
