/*
 * Builds each model of the set procedurally as a tree of ModelNode parts and saves it as a .3do
 * file. Each shape function draws its sizes from Noise seeded with the recipe's seed, so a recipe
 * always yields the same model. It then builds Parts from boxes and pyramids, turns them into
 * nodes at offsets from their parent and links them with attach. Faces take a palette index from
 * Shade on a colour ramp and, optionally, a texture name: the shared plating, grille or glass, or
 * a side's emblem. WriteModels builds, saves and frees one model at a time.
 */
#include "tools/demodata/models.h"

#include "engine/model.h"
#include "support/heap.h"
#include "tools/demodata/demofiles.h"
#include "tools/demodata/palettes.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace demodata {

namespace {

// Shared texture names; ModelTextureNames hands the same three to the code that writes their
// pictures.
constexpr char kPlating[] = "plating";
constexpr char kGrille[] = "grille";
constexpr char kGlass[] = "glass";

struct Vec {
  float x = 0, y = 0, z = 0;
};

Vec operator-(const Vec& a, const Vec& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec cross(const Vec& a, const Vec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const Vec& a, const Vec& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// How a solid's faces look: a colour (palette index) or a texture per kind of face.
struct Look {
  uint32_t top = 0;
  uint32_t side = 0;
  uint32_t front = 0;
  const char* topTexture = nullptr;
  const char* frontTexture = nullptr;
};

// One node of a model: its vertices and polygons. Faces of a convex solid are
// turned to face away from the solid's centre, which is what the renderer's
// back-face test expects of a closed model.
class Part {
 public:
  explicit Part(const char* name) : m_name(name) {}

  void face(std::initializer_list<Vec> corners, const Vec& centre, uint32_t colour,
            const char* texture = nullptr) {
    // Each face gets vertices of its own; faces never share vertices, and polygon indices are
    // positions in m_vertices.
    std::vector<Vec> points(corners);
    Vec middle;
    for (const Vec& p : points) middle = {middle.x + p.x, middle.y + p.y, middle.z + p.z};
    const float n = float(points.size());
    middle = {middle.x / n, middle.y / n, middle.z / n};
    // The normal from the first two edges must point away from the centre. For a box's bottom {a,
    // b, d, e} at y 0, the cross product is (0, -dx*dz, 0), and middle - centre has a negative y,
    // so the dot product is positive and the order is kept.
    if (dot(cross(points[1] - points[0], points[2] - points[0]), middle - centre) < 0)
      std::reverse(points.begin(), points.end());
    ModelPolygon polygon{};
    polygon.vertexCount = int32_t(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      polygon.vertices[i] = int32_t(m_vertices.size());
      m_vertices.push_back({points[i].x, points[i].y, points[i].z});
    }
    polygon.colourIndex = colour;
    // The polygon was zero-initialised, so strncpy's copy of at most size - 1 bytes leaves the
    // name null-terminated.
    if (texture) {
      polygon.textured = 1;
      std::strncpy(polygon.textureName, texture, sizeof polygon.textureName - 1);
    }
    m_polygons.push_back(polygon);
  }

  // A box from lo to hi whose top edge at the front (+z) is lowered by `slope`.
  void box(const Vec& lo, const Vec& hi, const Look& look, float slope = 0) {
    // The box centre orients all six faces outward, the sloped top included.
    const Vec c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    // The front top edge drops by `slope` but never below the floor: with hi.y 3 and slope 1.5 it
    // sits at 1.5, and with slope 5 it sits at lo.y.
    const float front = std::max(lo.y, hi.y - slope);
    const Vec a{lo.x, lo.y, lo.z}, b{hi.x, lo.y, lo.z}, d{hi.x, lo.y, hi.z}, e{lo.x, lo.y, hi.z};
    const Vec ta{lo.x, hi.y, lo.z}, tb{hi.x, hi.y, lo.z}, td{hi.x, front, hi.z},
        te{lo.x, front, hi.z};
    // Only the top face takes the top texture, and only the +z front face takes the front texture
    // (an emblem); the back face has the front colour but no texture.
    face({ta, tb, td, te}, c, look.top, look.topTexture);
    face({e, d, td, te}, c, look.front, look.frontTexture);
    face({a, b, tb, ta}, c, look.front);
    face({a, e, te, ta}, c, look.side);
    face({b, d, td, tb}, c, look.side);
    face({a, b, d, e}, c, look.side);
  }

  // A four-sided pyramid over the rectangle lo..hi at height lo.y.
  void pyramid(const Vec& lo, const Vec& hi, float apexY, uint32_t colour, uint32_t shade) {
    const Vec apex{(lo.x + hi.x) / 2, apexY, (lo.z + hi.z) / 2};
    // The orientation centre is halfway up the pyramid, inside the solid.
    const Vec c{apex.x, (lo.y + apexY) / 2, apex.z};
    const Vec a{lo.x, lo.y, lo.z}, b{hi.x, lo.y, lo.z}, d{hi.x, lo.y, hi.z}, e{lo.x, lo.y, hi.z};
    // The faces at the low z and low x edges and the base take `shade`; the two faces at the high
    // edges take `colour`.
    face({a, b, apex}, c, shade);
    face({b, d, apex}, c, colour);
    face({d, e, apex}, c, colour);
    face({e, a, apex}, c, shade);
    face({a, b, d, e}, c, shade);
  }

  // Copies the part into arrays allocated with one spare element beyond the count. The node owns
  // them from then on, and WriteModels releases the whole tree through Model::Free.
  ModelNode* node(const Vec& offset) const {
    ModelNode* node = ModelNode::Create();
    std::strncpy(node->name, m_name, sizeof node->name - 1);
    node->offsetX = offset.x;
    node->offsetY = offset.y;
    node->offsetZ = offset.z;
    node->vertexCount = int32_t(m_vertices.size());
    node->vertices =
        static_cast<ModelVertex*>(Vendrak_Calloc(m_vertices.size() + 1, sizeof(ModelVertex)));
    std::copy(m_vertices.begin(), m_vertices.end(), node->vertices);
    node->polygonCount = int32_t(m_polygons.size());
    node->polygons =
        static_cast<ModelPolygon*>(Vendrak_Calloc(m_polygons.size() + 1, sizeof(ModelPolygon)));
    std::copy(m_polygons.begin(), m_polygons.end(), node->polygons);
    return node;
  }

 private:
  const char* m_name;
  std::vector<ModelVertex> m_vertices;
  std::vector<ModelPolygon> m_polygons;
};

// Sizes vary a little from model to model.
float jitter(Noise& noise, float size) {
  // Below(21) serves as a draw from 0 to 20, so sizes scale by 0.90 to 1.10; a size of 5 becomes
  // 4.5 to 5.5.
  return size * float(90 + noise.Below(21)) / 100.0f;
}

// Body parts in the side's colour, the emblem (when given) on the front.
Look teamLook(const char* logo) {
  // Team ramp shades 11, 7 and 9 for top, side and front, with the emblem, when given, as the
  // front texture.
  return {Shade(kRampTeam, 11), Shade(kRampTeam, 7), Shade(kRampTeam, 9), nullptr, logo};
}

Look platedLook() {
  return {Shade(kRampSteel, 12), Shade(kRampSteel, 7), Shade(kRampSteel, 9), kPlating, nullptr};
}

Look steelLook() {
  return {Shade(kRampSteel, 12), Shade(kRampSteel, 7), Shade(kRampSteel, 9), nullptr, nullptr};
}

// The child is put at the head of the parent's child list, so children attached later come first.
// Returning the parent lets calls nest.
ModelNode* attach(ModelNode* parent, ModelNode* child) {
  child->nextSibling = parent->firstChild;
  parent->firstChild = child;
  return parent;
}

ModelNode* vehicle(const ModelRecipe& recipe, Noise& noise) {
  // The order of the jitter draws fixes which random value each size gets; reordering them changes
  // every model built from the same seed.
  const float w = jitter(noise, 5), l = jitter(noise, 7), h = jitter(noise, 3);
  Part hull("hull");
  hull.box({-w, 0, -l}, {w, h, l}, teamLook(nullptr), h * 0.5f);
  Part turret("turret");
  turret.box({-w * 0.55f, 0, -w * 0.55f}, {w * 0.55f, h * 0.8f, w * 0.55f},
             {Shade(kRampTeam, 13), Shade(kRampTeam, 8), Shade(kRampTeam, 10),
              recipe.logo.empty() ? kPlating : recipe.logo.c_str(), nullptr});
  Part barrel("barrel");
  barrel.box({-0.5f, 0, 0}, {0.5f, 1, l * 0.9f}, steelLook());
  // The barrel's offset is relative to the turret, and the turret's is relative to the hull.
  ModelNode* turretNode = attach(turret.node({0, h, -1}), barrel.node({0, h * 0.3f, w * 0.4f}));
  return attach(hull.node({}), turretNode);
}

ModelNode* walker(const ModelRecipe& recipe, Noise& noise) {
  const float w = jitter(noise, 4), legs = jitter(noise, 6);
  Part body("body");
  body.box({-w, 0, -w}, {w, w * 1.4f, w},
           teamLook(recipe.logo.empty() ? nullptr : recipe.logo.c_str()), w * 0.4f);
  // The body is raised by the leg length, so legs reaching down to -legs stand on the ground.
  ModelNode* root = body.node({0, legs, 0});
  for (const float side : {-1.0f, 1.0f}) {
    Part leg(side < 0 ? "leftleg" : "rightleg");
    leg.box({-0.9f, -legs, -1.2f}, {0.9f, 0, 1.2f}, platedLook());
    // The x offset w + 0.9 sets each leg, 0.9 to a half-width, just clear of the body's side.
    attach(root, leg.node({side * (w + 0.9f), w * 0.4f, 0}));
  }
  Part head("sensor");
  head.box({-1.2f, 0, -1.2f}, {1.2f, 1.6f, 1.2f},
           {Shade(kRampIce, 12), Shade(kRampIce, 8), Shade(kRampIce, 10), kGlass, nullptr});
  return attach(root, head.node({0, w * 1.4f, 0}));
}

ModelNode* hover(const ModelRecipe& recipe, Noise& noise) {
  const float w = jitter(noise, 6), l = jitter(noise, 8);
  Part skirt("skirt");
  skirt.box({-w, 0, -l}, {w, 1.5f, l}, platedLook());
  Part deck("deck");
  deck.box({-w * 0.7f, 0, -l * 0.8f}, {w * 0.7f, 2.5f, l * 0.6f},
           teamLook(recipe.logo.empty() ? nullptr : recipe.logo.c_str()), 2.0f);
  Part fin("fin");
  fin.box({-0.4f, 0, -2}, {0.4f, 3, 1}, teamLook(nullptr));
  return attach(attach(skirt.node({}), deck.node({0, 1.5f, 0})), fin.node({0, 4, -l * 0.6f}));
}

ModelNode* flyer(const ModelRecipe& recipe, Noise& noise) {
  const float l = jitter(noise, 9), span = jitter(noise, 11);
  Part fuselage("fuselage");
  fuselage.box({-1.5f, 0, -l}, {1.5f, 2.5f, l}, teamLook(nullptr), 1.5f);
  Part wings("wings");
  wings.box({-span, 0, -2.5f}, {span, 0.6f, 2.5f},
            {Shade(kRampTeam, 12), Shade(kRampTeam, 6), Shade(kRampTeam, 8),
             recipe.logo.empty() ? kPlating : recipe.logo.c_str(), nullptr});
  Part canopy("canopy");
  canopy.box({-1, 0, -1.5f}, {1, 1.2f, 2.5f},
             {Shade(kRampIce, 13), Shade(kRampIce, 8), Shade(kRampIce, 10), kGlass, nullptr}, 0.8f);
  return attach(attach(fuselage.node({0, 6, 0}), wings.node({0, 0.8f, -1})),
                canopy.node({0, 2.5f, l * 0.3f}));
}

ModelNode* building(const ModelRecipe& recipe, Noise& noise) {
  const float w = jitter(noise, 14), h = jitter(noise, 6);
  Part base("base");
  base.box({-w, 0, -w}, {w, h, w},
           {Shade(kRampStone, 11), Shade(kRampStone, 6), Shade(kRampStone, 8), kGrille, nullptr});
  Part hall("hall");
  hall.box({-w * 0.6f, 0, -w * 0.6f}, {w * 0.6f, h, w * 0.6f},
           teamLook(recipe.logo.empty() ? nullptr : recipe.logo.c_str()));
  Part roof("roof");
  roof.pyramid({-w * 0.6f, 0, -w * 0.6f}, {w * 0.6f, 0, w * 0.6f}, h * 0.8f, Shade(kRampRust, 10),
               Shade(kRampRust, 6));
  Part mast("mast");
  mast.box({-0.8f, 0, -0.8f}, {0.8f, h * 1.5f, 0.8f}, steelLook());
  // The roof node sits at offset h within the hall, whose height is h, so the roof rests on the
  // hall's top.
  ModelNode* hallNode = attach(hall.node({0, h, 0}), roof.node({0, h, 0}));
  return attach(attach(base.node({}), hallNode), mast.node({w * 0.75f, h, -w * 0.75f}));
}

ModelNode* tower(const ModelRecipe& recipe, Noise& noise) {
  const float w = jitter(noise, 4), h = jitter(noise, 20);
  Part shaft("shaft");
  shaft.box({-w, 0, -w}, {w, h, w}, teamLook(recipe.logo.empty() ? nullptr : recipe.logo.c_str()));
  Part cap("cap");
  cap.pyramid({-w * 1.3f, 0, -w * 1.3f}, {w * 1.3f, 0, w * 1.3f}, w * 2, Shade(kRampSteel, 12),
              Shade(kRampSteel, 7));
  return attach(shaft.node({}), cap.node({0, h, 0}));
}

// Only the recipe's seed matters here; the burnt look is the same for every wreck.
ModelNode* wreck(const ModelRecipe&, Noise& noise) {
  const float w = jitter(noise, 5), l = jitter(noise, 6);
  const Look burnt{Shade(kRampRust, 5), Shade(kRampRust, 3), Shade(kRampBark, 4), kGrille, nullptr};
  Part hull("remains");
  hull.box({-w, 0, -l}, {w, 2, l}, burnt, 1.5f);
  Part plate("plate");
  plate.box({-w * 0.5f, 0, -l * 0.4f}, {w * 0.4f, 1.5f, l * 0.3f},
            {Shade(kRampSteel, 5), Shade(kRampSteel, 3), Shade(kRampSteel, 4), nullptr, nullptr},
            1.0f);
  return attach(hull.node({}), plate.node({w * 0.3f, 2, -l * 0.2f}));
}

ModelNode* monument(const ModelRecipe&, Noise& noise) {
  const float w = jitter(noise, 3), h = jitter(noise, 14);
  const Look stone{Shade(kRampStone, 12), Shade(kRampStone, 7), Shade(kRampStone, 9), nullptr,
                   kGrille};
  Part plinth("plinth");
  plinth.box({-w * 1.8f, 0, -w * 1.8f}, {w * 1.8f, 2, w * 1.8f}, stone);
  Part needle("needle");
  needle.box({-w, 0, -w}, {w, h, w}, stone);
  Part tip("tip");
  tip.pyramid({-w, 0, -w}, {w, 0, w}, w * 1.5f, Shade(kRampSand, 13), Shade(kRampSand, 8));
  // The tip is nested under the needle at the needle's height h, and the needle stands on the
  // 2-high plinth.
  return attach(plinth.node({}), attach(needle.node({0, 2, 0}), tip.node({0, h, 0})));
}

}  // namespace

std::vector<std::string> ModelTextureNames() {
  return {kPlating, kGrille, kGlass};
}

ModelNode* BuildModel(const ModelRecipe& recipe) {
  Noise noise(recipe.seed);
  switch (recipe.shape) {
    case Shape::Vehicle: return vehicle(recipe, noise);
    case Shape::Walker: return walker(recipe, noise);
    case Shape::Hover: return hover(recipe, noise);
    case Shape::Flyer: return flyer(recipe, noise);
    case Shape::Building: return building(recipe, noise);
    case Shape::Tower: return tower(recipe, noise);
    case Shape::Wreck: return wreck(recipe, noise);
    case Shape::Monument: return monument(recipe, noise);
  }
  // Reached only for a shape value outside the enum's list; WriteModels counts the null as a
  // failure.
  return nullptr;
}

bool WriteModels(const DemoSet& set, Archive archive) {
  for (const ModelRecipe& recipe : set.models) {
    if (recipe.archive != archive) continue;
    const std::string path = "objects3d\\" + recipe.objectName + ".3do";
    ModelNode* model = BuildModel(recipe);
    // Parent folders are made first; Save3do must return 1 for success.
    const bool written =
        MakeParentFolders(path) && model && Model::Save3do(path.c_str(), model) == 1;
    // The tree is freed whether or not the save worked, before any failure is returned.
    Model::Free(model);
    if (!written) return Failed("cannot write", path);
  }
  return true;
}

}  // namespace demodata
