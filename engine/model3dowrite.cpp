// Writing ".3do" objects: the root header, the texture-name table behind it, then
// each object's index lists, vertices, primitives and name, followed by its next
// sibling and then its first child. A header is written when its object starts and
// patched once the objects it links to have been placed. The file replaces the
// target only when every object was written.
#include "engine/model.h"
#include "engine/model3do.h"
#include "platform/os/bytes.h"
#include "platform/os/files.h"
#include "platform/os/text.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t kNoLink = std::numeric_limits<size_t>::max();

// Objects in the order they are written: each one, its sibling chain's subtrees,
// then its children.
template <typename Fn>
bool forEachObject(const ModelNode* root, Fn&& fn) {
  struct Pending {
    const ModelNode* node;
    size_t linkField;  // where the object's offset is patched in, or kNoLink
  };
  std::vector<Pending> pending{{root, kNoLink}};
  while (!pending.empty()) {
    const Pending object = pending.back();
    pending.pop_back();
    size_t header = 0;
    if (!fn(*object.node, object.linkField, header)) return false;
    if (object.node->firstChild)
      pending.push_back({object.node->firstChild, header + model3do::kFirstChildField});
    if (object.node->nextSibling)
      pending.push_back({object.node->nextSibling, header + model3do::kNextSiblingField});
  }
  return true;
}

// The texture-name table: each name once, in first-seen order, with its position.
struct NameTable {
  std::vector<std::string> names;
  std::vector<uint32_t> positions;
  uint32_t size = 0;

  bool add(const ModelPolygon& polygon) {
    const size_t length = strnlen(polygon.textureName, ModelPolygon::kTextureNameSize);
    if (length == ModelPolygon::kTextureNameSize) return false;
    const std::string_view name(polygon.textureName, length);
    for (const std::string& known : names) {
      if (os::equalNoCase(known, name)) return true;
    }
    names.emplace_back(name);
    positions.push_back(size);
    size += static_cast<uint32_t>(length + 1);
    return true;
  }
  uint32_t offsetOf(const ModelPolygon& polygon) const {
    for (size_t i = 0; i < names.size(); ++i) {
      if (os::equalNoCase(names[i], polygon.textureName))
        return model3do::kHeaderSize + positions[i];
    }
    return 0;
  }
};

// Truncates to file units; values the field cannot hold are refused.
bool toFixed(float value, int32_t& out) {
  const double scaled = std::trunc(double(value) * model3do::kUnitsPerOne);
  if (!(scaled >= std::numeric_limits<int32_t>::min() &&
        scaled <= std::numeric_limits<int32_t>::max()))
    return false;
  out = static_cast<int32_t>(scaled);
  return true;
}

bool validPolygon(const ModelPolygon& polygon, int32_t vertexCount) {
  if (polygon.vertexCount < 0 || polygon.vertexCount > ModelPolygon::kMaxVertices) return false;
  for (int32_t i = 0; i < polygon.vertexCount; ++i) {
    const int32_t index = polygon.vertices[i];
    if (index < 0 || index >= vertexCount || index > 0xFFFF) return false;
  }
  return true;
}

bool writeVertices(os::ByteWriter& out, const ModelNode& node) {
  for (int32_t i = 0; i < node.vertexCount; ++i) {
    int32_t x, y, z;
    if (!toFixed(node.vertices[i].x, x) || !toFixed(node.vertices[i].y, y) ||
        !toFixed(node.vertices[i].z, z))
      return false;
    out.i32le(x);
    out.i32le(y);
    out.i32le(z);
  }
  return true;
}

void writePrimitives(os::ByteWriter& out, const ModelNode& node, const NameTable& table,
                     const std::vector<uint32_t>& indexLists) {
  for (int32_t i = 0; i < node.polygonCount; ++i) {
    const ModelPolygon& polygon = node.polygons[i];
    out.u32le(polygon.colourIndex);
    out.i32le(polygon.vertexCount);
    out.u32le(0);
    out.u32le(indexLists[size_t(i)]);
    out.u32le(polygon.textured ? table.offsetOf(polygon) : 0);
    out.zeros(8);
    out.u32le(polygon.textured ? 0 : model3do::kUntextured);
  }
}

// Writes the object's header (links left 0) and data; `header` gets its offset.
bool writeObject(os::ByteWriter& out, const ModelNode& node, const NameTable& table, bool isRoot,
                 size_t& header) {
  const size_t nameLength = strnlen(node.name, ModelNode::kNameSize);
  int32_t offset[3];
  if (node.vertexCount < 0 || node.polygonCount < 0 || nameLength == ModelNode::kNameSize ||
      !toFixed(node.offsetX, offset[0]) || !toFixed(node.offsetY, offset[1]) ||
      !toFixed(node.offsetZ, offset[2]))
    return false;
  header = out.position();
  out.zeros(model3do::kHeaderSize);
  if (isRoot) {
    for (const std::string& name : table.names) out.bytes(name.c_str(), name.size() + 1);
  }
  std::vector<uint32_t> indexLists;
  for (int32_t i = 0; i < node.polygonCount; ++i) {
    const ModelPolygon& polygon = node.polygons[i];
    if (!validPolygon(polygon, node.vertexCount)) return false;
    indexLists.push_back(static_cast<uint32_t>(out.position()));
    for (int32_t v = 0; v < polygon.vertexCount; ++v)
      out.u16le(static_cast<uint16_t>(polygon.vertices[v]));
  }
  const auto vertexOffset = static_cast<uint32_t>(out.position());
  if (!writeVertices(out, node)) return false;
  const auto primitiveOffset = static_cast<uint32_t>(out.position());
  writePrimitives(out, node, table, indexLists);
  uint32_t nameOffset = 0;
  if (nameLength > 0) {
    nameOffset = static_cast<uint32_t>(out.position());
    out.bytes(node.name, nameLength + 1);
  }
  const uint32_t fields[] = {1,
                             uint32_t(node.vertexCount),
                             uint32_t(node.polygonCount),
                             uint32_t(node.selectionPolygon),
                             uint32_t(offset[0]),
                             uint32_t(offset[1]),
                             uint32_t(offset[2]),
                             nameOffset,
                             0,
                             vertexOffset,
                             primitiveOffset};
  for (size_t i = 0; i < std::size(fields); ++i) out.patchU32le(header + 4 * i, fields[i]);
  return true;
}

}  // namespace

int32_t Model::Save3do(const char* path, const ModelNode* root) {
  if (!path || !root) return 0;
  NameTable table;
  const bool namesFit = forEachObject(root, [&](const ModelNode& node, size_t, size_t&) {
    for (int32_t i = 0; i < node.polygonCount; ++i) {
      if (node.polygons[i].textured && !table.add(node.polygons[i])) return false;
    }
    return true;
  });
  if (!namesFit) return 0;
  std::vector<uint8_t> bytes;
  os::ByteWriter out(bytes);
  const bool written =
      forEachObject(root, [&](const ModelNode& node, size_t linkField, size_t& header) {
        if (!writeObject(out, node, table, &node == root, header)) return false;
        return linkField == kNoLink || out.patchU32le(linkField, static_cast<uint32_t>(header));
      });
  // Offsets are 32-bit: a larger file could not point at its own data.
  if (!written || bytes.size() > std::numeric_limits<uint32_t>::max()) return 0;
  return os::writeFileReplacing(path, bytes) ? 1 : 0;
}
