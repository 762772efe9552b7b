#pragma once

class NyraMap;

// What the update engine's worker implements so that it can follow the map
// when a reloaded metamap replaces it: the worker stays, the map changes.
class NyraMapHandover {
 public:
  virtual ~NyraMapHandover() = default;
  // Called under the manager lock, before the old map is deleted.
  virtual void mapReplaced(NyraMap* newMap) = 0;
};
