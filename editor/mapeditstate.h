#pragma once
// What the map view's mouse and keys have selected, and the one editing mode they are
// in. Each mode is a small record of its own state; the view is in exactly one of them
// at a time, so no combination of modes needs ruling out.
#include "mapmodel/maprecords.h"
#include "platform/afx/afxtypes.h"

#include <cstdint>
#include <variant>

// Edit > Land Lasso: waits for a press, drags out a rectangle of blocks, then holds
// the copy and pastes it at every later press until the right button ends the mode.
struct LassoMode {
  enum class Phase { Waiting, Dragging, HoldingCopy };
  Phase phase = Phase::Waiting;
  CPoint start;  // blocks of 256 pixels
  CPoint end;
  CPoint pastePosition;  // the block under the mouse while the copy is held
  CPoint pasteOffset;    // from the copy's top-left block to the block it is held by
};

// Edit > Clear Area: one drag over cells, then the question; the mode ends with it.
struct ClearAreaMode {
  CPoint start{-1, -1};  // cells; -1 until a press in the view
  CPoint end{-1, -1};
};

// A trigger rectangle being dragged out with the catalogue's "Trigger" item.
struct NewTriggerDrag {
  CPoint start;  // cells
  CPoint end;
};

// An edge of the selected trigger, or the whole rectangle, following the mouse.
struct TriggerDrag {
  enum class Edge { Left, Right, Top, Bottom, Whole };
  Edge edge = Edge::Whole;
  CPoint lastCell;  // of a whole-rectangle drag
};

// A placed object pressed on: it follows the mouse once the mouse has moved far
// enough from the press.
struct ObjectDrag {
  enum class Kind { Unit, Feature, StartPosition };
  Kind kind = Kind::Unit;
  bool moved = false;
  CPoint pressPoint;  // map pixels
  // What the cell under a dragged feature held before the feature came over it.
  uint16_t draggedOverFeatureId = kNoFeature;
};

// No mode: presses place the catalogue's item, select or start a drag.
struct NoEditMode {};

using EditMode =
    std::variant<NoEditMode, LassoMode, ClearAreaMode, NewTriggerDrag, TriggerDrag, ObjectDrag>;

// Selections are held as indices and ids, never as pointers into the map's lists,
// which move when units or feature types are added or removed.
struct MapSelection {
  int32_t unit = -1;  // index into the map's units
  uint16_t featureId = kNoFeature;
  CPoint featurePixel;  // x = cell x * 16, y = cell z * 16 - height / 2
  CPoint featureCell;
  int32_t startPosition = 0;  // player 1-8, 0 for none
  int32_t trigger = -1;       // index into the scenario script's triggers
};

struct MapEditState {
  MapSelection selection;
  EditMode mode;
  bool showTriggers = true;
  bool showGrid = false;
};
