// Reading ".3do" objects. Every offset is checked against the file before use and
// the object tree is walked without recursion, refusing cycles and deep trees.
#include "engine/model.h"
#include "engine/model3do.h"
#include "engine/modeltree.h"
#include "engine/texturebank.h"
#include "platform/os/bytes.h"
#include "platform/os/text.h"

#include <algorithm>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::span<const uint8_t>;

// The offset is checked before the subtraction, which keeps offset + length from overflowing; a
// zero length at the very end passes.
bool inFile(Bytes file, uint64_t offset, uint64_t length) {
  return offset <= file.size() && length <= file.size() - offset;
}

// The zero-terminated text at the offset; false when it runs past the file.
bool textAt(Bytes file, uint32_t offset, std::string& text) {
  if (offset >= file.size()) return false;
  const auto* start = reinterpret_cast<const char*>(file.data()) + offset;
  const size_t length = strnlen(start, file.size() - offset);
  // If strnlen reaches the end, the file holds no terminator, so the text is refused instead of
  // read past the end.
  if (length == file.size() - offset) return false;
  text.assign(start, length);
  return true;
}

// Names are cut to the field; a cut name is still the same object.
bool copyName(Bytes file, uint32_t offset, char (&field)[ModelNode::kNameSize]) {
  // Offset 0 means no text; the field stays as the zeroed node left it.
  if (offset == 0) return true;
  std::string text;
  if (!textAt(file, offset, text)) return false;
  const size_t length = std::min(text.size(), ModelNode::kNameSize - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
  return true;
}

bool isLogo(const std::string& textureName) {
  const std::string lower = os::toLowerAscii(textureName);
  if (lower.find("logo") == std::string::npos) return false;
  const GafCursor* cursor = TextureBank::FindCursor(lower.c_str());
  // A logo needs both "logo" in the lowercased name and a texture-bank entry with exactly 10
  // frames.
  return cursor && cursor->entry && cursor->entry->frameCount == 10;
}

// Consumes one 32-byte record from the reader: colour, index count, a reserved word, the
// index-list and texture-name offsets, 8 skipped bytes and the flags.
bool readPrimitive(Bytes file, os::ByteReader& reader, int32_t vertexCount, ModelPolygon& polygon) {
  polygon.colourIndex = reader.u32le();
  const int32_t count = reader.i32le();
  reader.u32le();  // reserved
  const uint32_t indexOffset = reader.u32le();
  const uint32_t textureOffset = reader.u32le();
  reader.skip(8);
  const uint32_t flags = reader.u32le();
  if (reader.failed() || count < 0 || count > ModelPolygon::kMaxVertices ||
      !inFile(file, indexOffset, uint64_t(count) * 2))
    return false;
  polygon.vertexCount = count;
  os::ByteReader indices(file);
  indices.seek(indexOffset);
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t index = indices.u16le();
    // In an object with no vertices every index is refused, so only polygons without indices
    // survive there.
    if (index >= vertexCount) return false;
    polygon.vertices[i] = index;
  }
  polygon.textured = (flags & model3do::kUntextured) ? 0 : 1;
  if (!polygon.textured) return true;
  // A texture name cut to the field would name another texture: refused.
  std::string name;
  if (!textAt(file, textureOffset, name) || name.size() >= ModelPolygon::kTextureNameSize)
    return false;
  std::memcpy(polygon.textureName, name.c_str(), name.size() + 1);
  polygon.logo = isLogo(name) ? 1 : 0;
  return true;
}

// Raw link offsets, with 0 meaning none. Since the root sits at offset 0, no object can link back
// to it.
struct Links {
  uint32_t nextSibling = 0;
  uint32_t firstChild = 0;
};

// Objects of a real file each have their own arrays; a file whose objects share
// them could otherwise make the tree many times larger than itself.
constexpr uint64_t kArrayBytesPerFileByte = 4;

bool readObject(Bytes file, uint32_t offset, ModelNode& node, Links& links, uint64_t& arrayBudget) {
  if (!inFile(file, offset, model3do::kHeaderSize)) return false;
  os::ByteReader header(file);
  header.seek(offset);
  header.u32le();  // version
  const int32_t vertexCount = header.i32le();
  const int32_t primitiveCount = header.i32le();
  const int32_t selection = header.i32le();
  const int32_t offsetX = header.i32le();
  const int32_t offsetY = header.i32le();
  const int32_t offsetZ = header.i32le();
  const uint32_t nameOffset = header.u32le();
  const uint32_t textOffset = header.u32le();
  const uint32_t vertexOffset = header.u32le();
  const uint32_t primitiveOffset = header.u32le();
  links.nextSibling = header.u32le();
  links.firstChild = header.u32le();
  // Example: 10 vertices and 4 primitives cost 10 * 12 + 4 * 32 = 248 bytes of budget. Negative
  // counts are refused in the same test before the product is used.
  const uint64_t arrayBytes =
      uint64_t(vertexCount) * 12 + uint64_t(primitiveCount) * model3do::kPrimitiveSize;
  if (vertexCount < 0 || primitiveCount < 0 || arrayBytes > arrayBudget ||
      !inFile(file, vertexOffset, uint64_t(vertexCount) * 12) ||
      !inFile(file, primitiveOffset, uint64_t(primitiveCount) * model3do::kPrimitiveSize) ||
      !copyName(file, nameOffset, node.name) || !copyName(file, textOffset, node.secondText) ||
      !modeltree::allocateArrays(node, vertexCount, primitiveCount))
    return false;
  arrayBudget -= arrayBytes;
  constexpr double kScale = 1.0 / model3do::kUnitsPerOne;
  // Example: a file value of 163840 gives 1.0 and -81920 gives -0.5.
  node.offsetX = static_cast<float>(offsetX * kScale);
  node.offsetY = static_cast<float>(offsetY * kScale);
  node.offsetZ = static_cast<float>(offsetZ * kScale);
  // An index naming no polygon would be drawn from outside the array.
  node.selectionPolygon = selection >= 0 && selection < primitiveCount ? selection : -1;
  os::ByteReader vertices(file);
  vertices.seek(vertexOffset);
  // These reads need no failure checks, because inFile above confirmed vertexCount * 12 bytes at
  // the offset.
  for (int32_t i = 0; i < vertexCount; ++i) {
    node.vertices[i].x = static_cast<float>(vertices.i32le() * kScale);
    node.vertices[i].y = static_cast<float>(vertices.i32le() * kScale);
    node.vertices[i].z = static_cast<float>(vertices.i32le() * kScale);
  }
  os::ByteReader primitives(file);
  primitives.seek(primitiveOffset);
  for (int32_t i = 0; i < primitiveCount; ++i) {
    if (!readPrimitive(file, primitives, vertexCount, node.polygons[i])) return false;
  }
  return true;
}

// An object still to read: its offset, the parent's link field (or the root pointer) that receives
// its node, and its depth.
struct PendingObject {
  uint32_t offset;
  ModelNode** slot;
  int32_t depth;
};

}  // namespace

ModelNode* Model::Parse3do(std::span<const uint8_t> file) {
  ModelNode* root = nullptr;
  std::vector<PendingObject> pending{{0, &root, 0}};
  // Each offset may be read only once, which refuses cycles and objects shared between links.
  std::set<uint32_t> seen;
  // Every object needs a header of its own.
  const size_t maxObjects = std::min<size_t>(kMaxNodes, file.size() / model3do::kHeaderSize);
  // Example: a 1000-byte file allows 4000 bytes of vertex and primitive arrays across all objects.
  uint64_t arrayBudget = file.size() * kArrayBytesPerFileByte;
  while (!pending.empty()) {
    const PendingObject object = pending.back();
    pending.pop_back();
    if (object.depth > kMaxDepth || seen.size() >= maxObjects ||
        !seen.insert(object.offset).second) {
      Free(root);
      return nullptr;
    }
    ModelNode* node = ModelNode::Create();
    *object.slot = node;
    Links links;
    if (!node || !readObject(file, object.offset, *node, links, arrayBudget)) {
      Free(root);
      return nullptr;
    }
    // The sibling is pushed last and so popped first, so a node's siblings are read before its
    // children. Only children add depth, so a long sibling chain is bounded by maxObjects rather
    // than kMaxDepth.
    if (links.firstChild)
      pending.push_back({links.firstChild, &node->firstChild, object.depth + 1});
    if (links.nextSibling) pending.push_back({links.nextSibling, &node->nextSibling, object.depth});
  }
  // World vertices are filled only after the whole tree is linked, since each node needs its
  // ancestors' offsets.
  ComputeWorldVertices(root);
  return root;
}
