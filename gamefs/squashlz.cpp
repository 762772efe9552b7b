// The LZ77 method of SQSH chunks: a byte-aligned LZSS with a 4096-byte window,
// matches of 2 to 17 bytes found through a binary search tree, and groups of eight
// items behind one flag byte. A reference word holds the window position in its top
// twelve bits and the length - 2 in its low four; position 0 ends the stream.
#include "gamefs/squash.h"

#include "gamefs/recursivelock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kWindowSize = 4096;
constexpr uint32_t kWindowMask = kWindowSize - 1;
constexpr uint32_t kMaxMatch = 17;
constexpr uint32_t kMinMatch = 2;
constexpr uint32_t kWindowBytes = kWindowSize + kMaxMatch;  // 4113, as the storage is sized
constexpr uint32_t kRoot = kWindowSize;                     // tree node 4096
constexpr uint32_t kNodes = kWindowSize + 1;
constexpr uint16_t kNoNode = 0;

// The search tree: parent, smaller child and larger child per window position.
struct SearchTree {
  uint16_t parent[kNodes];
  uint16_t smaller[kNodes];
  uint16_t larger[kNodes];
};

// The stored preset: a prepared window and tree that both directions start from
// while it is enabled.
struct Preset {
  uint8_t window[kWindowBytes];
  SearchTree tree;
};
std::unique_ptr<Preset> thePreset;
bool thePresetEnabled = false;

const Preset* activePreset() {
  return thePresetEnabled ? thePreset.get() : nullptr;
}

struct FreeDeleter {
  void operator()(void* block) const { std::free(block); }
};

// The encoder's working storage, allocated zeroed for every run.
struct EncoderStorage {
  std::unique_ptr<uint8_t, FreeDeleter> windowBlock;
  std::unique_ptr<SearchTree, FreeDeleter> treeBlock;

  bool allocate() {
    windowBlock.reset(static_cast<uint8_t*>(std::calloc(kWindowBytes, 1)));
    if (!windowBlock) {
      std::printf("Could not alloc decompression window.\n");
      return false;
    }
    treeBlock.reset(static_cast<SearchTree*>(std::calloc(1, sizeof(SearchTree))));
    if (!treeBlock) {
      std::printf("Could not alloc compression tree.\n");
      return false;
    }
    return true;
  }
};

class MatchFinder {
 public:
  MatchFinder(uint8_t* window, SearchTree& tree) : m_window(window), m_tree(tree) {}

  // Makes position the tree's only node.
  void reset(uint32_t position) {
    m_tree.larger[kRoot] = uint16_t(position);
    m_tree.parent[position] = kRoot;
    m_tree.smaller[position] = kNoNode;
    m_tree.larger[position] = kNoNode;
  }

  // Inserts position p; gives the longest match among the tree's positions (the
  // deepest of equally long ones). A full-length match replaces the old node.
  uint32_t insert(uint32_t p, uint32_t& matchPosition) {
    if (p == 0) return 0;  // position 0 stays free for the end marker
    uint32_t best = 0;
    uint32_t t = m_tree.larger[kRoot];
    if (t == kNoNode) {
      attach(p, kRoot, m_tree.larger);
      return 0;
    }
    for (;;) {
      uint32_t i = 0;
      while (i < kMaxMatch && m_window[(p + i) & kWindowMask] == m_window[(t + i) & kWindowMask])
        ++i;
      if (i >= best) {
        best = i;
        matchPosition = t;
      }
      if (i == kMaxMatch) {
        replace(t, p);
        return best;
      }
      // Ordered by the first differing byte taken as signed, as stored
      // streams were made that way.
      const int8_t mine = int8_t(m_window[(p + i) & kWindowMask]);
      const int8_t theirs = int8_t(m_window[(t + i) & kWindowMask]);
      uint16_t* side = mine < theirs ? m_tree.smaller : m_tree.larger;
      if (side[t] == kNoNode) {
        attach(p, t, side);
        return best;
      }
      t = side[t];
    }
  }

  // Takes p out of the tree; nothing when p has no parent (it is not in the tree).
  void remove(uint32_t p) {
    if (m_tree.parent[p] == kNoNode) return;
    uint32_t q;
    if (m_tree.larger[p] == kNoNode) {
      q = m_tree.smaller[p];
    } else if (m_tree.smaller[p] == kNoNode) {
      q = m_tree.larger[p];
    } else {
      // The in-order predecessor leaves its place and takes p's.
      q = m_tree.smaller[p];
      if (m_tree.larger[q] != kNoNode) {
        do q = m_tree.larger[q];
        while (m_tree.larger[q] != kNoNode);
        m_tree.larger[m_tree.parent[q]] = m_tree.smaller[q];
        setParent(m_tree.smaller[q], m_tree.parent[q]);
        m_tree.smaller[q] = m_tree.smaller[p];
        setParent(m_tree.smaller[p], q);
      }
      m_tree.larger[q] = m_tree.larger[p];
      setParent(m_tree.larger[p], q);
    }
    setParent(q, m_tree.parent[p]);
    replaceChild(m_tree.parent[p], p, q);
    m_tree.parent[p] = kNoNode;
  }

 private:
  void attach(uint32_t p, uint32_t parent, uint16_t* side) {
    side[parent] = uint16_t(p);
    m_tree.parent[p] = uint16_t(parent);
    m_tree.smaller[p] = kNoNode;
    m_tree.larger[p] = kNoNode;
  }

  // Node 0 stands for "no node": it is never in the tree, and a parent written
  // there would make a later remove(0) unlink a live node from its parent.
  void setParent(uint32_t child, uint32_t parent) {
    if (child != kNoNode) m_tree.parent[child] = uint16_t(parent);
  }

  void replaceChild(uint32_t parent, uint32_t oldChild, uint32_t newChild) {
    if (m_tree.larger[parent] == oldChild)
      m_tree.larger[parent] = uint16_t(newChild);
    else
      m_tree.smaller[parent] = uint16_t(newChild);
  }

  // p takes t's place (parent and children); t leaves the tree.
  void replace(uint32_t t, uint32_t p) {
    m_tree.parent[p] = m_tree.parent[t];
    m_tree.smaller[p] = m_tree.smaller[t];
    m_tree.larger[p] = m_tree.larger[t];
    setParent(m_tree.smaller[t], p);
    setParent(m_tree.larger[t], p);
    replaceChild(m_tree.parent[t], t, p);
    m_tree.parent[t] = kNoNode;
  }

  uint8_t* m_window;
  SearchTree& m_tree;
};

// Collects up to eight items behind their flag byte and writes full groups to a
// bounded output.
class GroupWriter {
 public:
  GroupWriter(uint8_t* output, uint32_t capacity) : m_output(output), m_capacity(capacity) {}

  void literal(uint8_t byte) {
    m_items[m_itemBytes++] = byte;
    ++m_count;
  }
  void reference(uint32_t position, uint32_t length) {
    const uint16_t word = uint16_t(position << 4 | (length - kMinMatch));
    m_flags |= uint8_t(1u << m_count);
    m_items[m_itemBytes++] = uint8_t(word);
    m_items[m_itemBytes++] = uint8_t(word >> 8);
    ++m_count;
  }
  void endMarker() {
    m_flags |= uint8_t(1u << m_count);
    m_items[m_itemBytes++] = 0;
    m_items[m_itemBytes++] = 0;
    ++m_count;
  }
  bool isFull() const { return m_count == 8; }

  // False when the group does not fit into the output any more.
  bool flush() {
    if (uint64_t(m_written) + 1 + m_itemBytes > m_capacity) return false;
    m_output[m_written++] = m_flags;
    std::memcpy(m_output + m_written, m_items, m_itemBytes);
    m_written += m_itemBytes;
    m_flags = 0;
    m_count = 0;
    m_itemBytes = 0;
    return true;
  }
  uint32_t written() const { return m_written; }

 private:
  uint8_t* m_output;
  uint32_t m_capacity;
  uint32_t m_written = 0;
  uint8_t m_flags = 0;
  uint32_t m_count = 0;
  uint32_t m_itemBytes = 0;
  uint8_t m_items[16];
};

int32_t compress(uint8_t* window, SearchTree& tree, uint8_t* output, uint32_t capacity,
                 const uint8_t* input, uint32_t inputLength) {
  MatchFinder finder(window, tree);
  if (const Preset* preset = activePreset()) {
    std::memcpy(window, preset->window, kWindowBytes);
    tree = preset->tree;
  } else {
    finder.reset(1);
  }

  uint32_t next = 0;
  uint32_t lookAhead = 0;
  while (lookAhead < kMaxMatch && next < inputLength) window[1 + lookAhead++] = input[next++];

  GroupWriter groups(output, capacity);
  uint32_t current = 1;
  uint32_t matchLength = 0;
  uint32_t matchPosition = 0;
  while (lookAhead > 0) {
    if (matchLength > lookAhead) matchLength = lookAhead;
    uint32_t replace;
    if (matchLength <= 1) {
      groups.literal(window[current]);
      replace = 1;
    } else {
      groups.reference(matchPosition, matchLength);
      replace = matchLength;
    }
    if (groups.isFull() && !groups.flush()) return Squash::kLzOutputFull;
    for (uint32_t i = 0; i < replace; ++i) {
      const uint32_t oldest = (current + kMaxMatch) & kWindowMask;
      finder.remove(oldest);
      if (next < inputLength)
        window[oldest] = input[next++];
      else
        --lookAhead;
      current = (current + 1) & kWindowMask;
      if (lookAhead > 0) matchLength = finder.insert(current, matchPosition);
    }
  }
  groups.endMarker();
  if (!groups.flush()) return Squash::kLzOutputFull;
  return int32_t(groups.written());
}

}  // namespace

int32_t Squash::LzCompress(uint8_t* output, uint32_t outputCapacity, const uint8_t* input,
                           uint32_t inputLength) {
  if (inputLength > uint32_t(INT32_MAX)) return kLzOutputFull;  // the count could not be returned
  RecursiveLockHolder hold(theCodecLock);
  EncoderStorage storage;
  if (!storage.allocate()) return kLzNoMemory;
  return compress(storage.windowBlock.get(), *storage.treeBlock, output, outputCapacity, input,
                  inputLength);
}

// The decoder keeps no window of its own: window position w last received output
// byte (w - 1) modulo 4096, so a reference reads back through the output, and bytes
// that no output has reached yet come from the starting window (zeros or preset).
int32_t Squash::LzExpand(uint8_t* output, const uint8_t* stream, size_t streamLength,
                         uint32_t outputLimit) {
  RecursiveLockHolder hold(theCodecLock);
  static const uint8_t zeroWindow[kWindowBytes] = {};
  const Preset* preset = activePreset();
  const uint8_t* startWindow = preset ? preset->window : zeroWindow;

  size_t in = 0;
  uint32_t out = 0;
  for (;;) {
    if (in >= streamLength) return kLzDamaged;
    const uint32_t flags = stream[in++];
    for (uint32_t item = 0; item < 8; ++item) {
      if (!(flags & (1u << item))) {
        if (in >= streamLength || out >= outputLimit) return kLzDamaged;
        output[out++] = stream[in++];
        continue;
      }
      if (streamLength - in < 2) return kLzDamaged;
      const uint32_t word = uint32_t(stream[in]) | uint32_t(stream[in + 1]) << 8;
      in += 2;
      const uint32_t position = word >> 4;
      if (position == 0) return int32_t(out);
      const uint32_t length = (word & 15) + kMinMatch;
      if (length > outputLimit - out) return kLzDamaged;
      // Distance back from the write position; 0 means the byte written a
      // whole window ago.
      const uint32_t writePosition = (out + 1) & kWindowMask;
      uint32_t distance = (writePosition - position) & kWindowMask;
      if (distance == 0) distance = kWindowSize;
      if (distance <= out) {
        uint8_t* dst = output + out;
        const uint8_t* src = dst - distance;
        if (distance >= length) {
          std::memcpy(dst, src, length);
        } else {
          for (uint32_t i = 0; i < length; ++i) dst[i] = src[i];
        }
      } else {
        for (uint32_t i = 0; i < length; ++i) {
          const int64_t source = int64_t(out) + i - distance;
          output[out + i] =
              source >= 0 ? output[source] : startWindow[(position + i) & kWindowMask];
        }
      }
      out += length;
    }
  }
}

int32_t Squash::PresetWindow(const void* dictionary, uint32_t length) {
  if (length > 4000) length = 4000;
  if (!dictionary) length = 0;
  RecursiveLockHolder hold(theCodecLock);
  std::unique_ptr<Preset> preset(new (std::nothrow) Preset());
  if (!preset) return kLzNoMemory;
  MatchFinder finder(preset->window, preset->tree);
  finder.reset(18);
  if (length > 0) std::memcpy(preset->window + 19, dictionary, length);
  uint32_t ignored = 0;
  for (uint32_t p = 19; p < 19 + length; ++p) finder.insert(p, ignored);
  thePreset = std::move(preset);
  return 0;
}

int32_t Squash::EnablePreset() {
  RecursiveLockHolder hold(theCodecLock);
  thePresetEnabled = true;
  return 0;
}

int32_t Squash::DisablePreset() {
  RecursiveLockHolder hold(theCodecLock);
  thePresetEnabled = false;
  return 0;
}
