// Unit and feature models rendered into sprites: the model tilted towards the viewer
// and drawn orthographically into a 512 x 512 buffer, then cut to the size its
// vertices measure, centred in the buffer. The section view's thumbnails render the
// same way.
#include "engine/gameapp.h"
#include "engine/model.h"
#include "engine/modelinstance.h"
#include "engine/modeltree.h"
#include "engine/pcx.h"
#include "engine/surface.h"
#include "engine/texturebank.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/mapgamedata.h"
#include "mapmodel/scenariofile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRenderSize = 512;
constexpr uint8_t kBackgroundIndex = 5;
constexpr double kRenderScale = 0.127;
constexpr double kRenderZoom = 20.0;
// The tilt about the x axis that shows a model from above and in front.
constexpr double kTilt = -1.1645;
// A measured sprite keeps this margin around the model's extent.
constexpr int32_t kMeasureMargin = 10;

struct ModelFree {
  void operator()(ModelNode* root) const { Model::Free(root); }
};

// Whole part, held inside int32 (model files are outside input: vertices may be
// anything a float holds).
int32_t Whole(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLow = std::numeric_limits<int32_t>::min();
  constexpr double kHigh = std::numeric_limits<int32_t>::max();
  return int32_t(std::clamp(std::trunc(value), kLow, kHigh));
}

int32_t Saturate(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

// One node's extent, by its own vertices as stored (node offsets left aside): f
// spans the heights a sprite row must cover, g the widths across x and z.
void MeasureNode(const ModelNode& node, int32_t& size, int32_t& width, int32_t& height) {
  double lo = 0, hi = 0;
  int32_t a = 0, b = 0;
  for (int32_t i = 0; i < node.vertexCount; ++i) {
    const ModelVertex& v = node.vertices[i];
    const double x = double(v.x) * kRenderZoom * kRenderScale;
    const double z = double(v.z) * kRenderZoom * kRenderScale;
    const int32_t t = Whole(double(v.y) * kRenderZoom * kRenderScale) >> 1;
    lo = std::min({lo, x, z});
    hi = std::max({hi, x, z});
    b = std::min(b, Whole(lo - t));
    a = std::max(a, Whole(hi - t));
  }
  const int32_t f = Saturate(int64_t(a) + 2 * kMeasureMargin - b);
  const int32_t g = Whole((hi + kMeasureMargin) - (lo - kMeasureMargin));
  size = std::max({size, f, g});
  height = std::max(height, f);
  width = std::max(width, g);
}

}  // namespace

void MapData::MeasureModel(ModelNode* root, int32_t& size, int32_t& width, int32_t& height) {
  // Every node of the tree by itself, without recursion; the maxima do not depend on
  // the order.
  modeltree::walk(root, [&](const modeltree::Visit& visit) {
    MeasureNode(*visit.node, size, width, height);
    return true;
  });
}

std::optional<IndexedSprite> MapData::RenderModel(const char* modelFile) {
  if (!modelFile) return std::nullopt;
  const std::unique_ptr<ModelNode, ModelFree> root(Model::Load(modelFile, Model::kDetect));
  if (!root) return std::nullopt;
  const int32_t instance = ModelInstance::Create(root.get());
  if (!instance) return std::nullopt;
  int32_t size = 0, width = 0, height = 0;
  MeasureModel(root.get(), size, width, height);

  const ModelNodeParams params{0, 1, 0, 0, 0, 255, 0};
  ModelInstance::SetNodeParams(instance, params);
  root->rotationX = kTilt;
  root->rotationY = 0;
  root->rotationZ = 0;
  root->params.rotationOrder = 1;
  std::vector<uint8_t> buffer(size_t(kRenderSize) * kRenderSize, kBackgroundIndex);
  Surface surface;
  Surface::Attach(surface, kRenderSize, kRenderSize, kRenderSize, buffer.data());
  GameApp::SetTransparentIndex(kBackgroundIndex);
  TextureBank::Animate(0);
  ModelInstance::Transform(instance);
  const ModelView view{kRenderScale, kRenderZoom, 0, 0, 0, 1, 0, 0, 0.0f, 0.0f, 0.0f};
  ModelInstance::Draw(instance, surface, view);
  ModelInstance::Free(instance);

  // The sprite is the measured window centred on the buffer's centre, kept inside
  // the buffer: a model measuring more than the buffer is cut to it.
  IndexedSprite sprite;
  sprite.width = std::clamp(width, 0, kRenderSize);
  sprite.height = std::clamp(height, 0, kRenderSize);
  sprite.transparentIndex = kBackgroundIndex;
  sprite.pixels.resize(size_t(sprite.width) * size_t(sprite.height));
  const int32_t top = kRenderSize / 2 - sprite.height / 2;
  const int32_t left = kRenderSize / 2 - sprite.width / 2;
  for (int32_t row = 0; row < sprite.height; ++row) {
    std::copy_n(buffer.begin() + ptrdiff_t(size_t(top + row) * kRenderSize + size_t(left)),
                sprite.width, sprite.pixels.begin() + ptrdiff_t(size_t(row) * sprite.width));
  }
  return sprite;
}

SpriteTexture MapData::MakeModelSprite(const char* modelFile, const uint16_t* colors) {
  const std::optional<IndexedSprite> sprite = RenderModel(modelFile);
  if (!sprite) return {};
  return {CreateSpriteTexture(*sprite, colors), sprite->width, sprite->height, 0, 0, false};
}

SpriteTexture MapData::CreateUnitTexture(const char* modelFile, const char* side) {
  if (!modelFile || !side) return {};
  const NamedPalette16* palette = m_gameData ? m_gameData->FindSidePalette(side) : nullptr;
  if (!palette) return {};
  return MakeModelSprite(modelFile, palette->colors);
}

SpriteTexture MapData::CreateFeatureModelTexture(const char* modelFile) {
  if (!modelFile) return {};
  // Feature models take their colours from the texture palette of the world whose
  // name their own name starts with.
  const std::string prefix(ObjectNameOf(modelFile).substr(0, 3));
  const std::string path = "palettes\\" + prefix + "_textures.pcx";
  uint8_t rgba[256 * 4];
  if (!Pcx::LoadPalette(path.c_str(), rgba)) return {};
  uint16_t colors[256];
  PaletteTo555(rgba, colors);
  return MakeModelSprite(modelFile, colors);
}
