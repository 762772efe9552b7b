#pragma once
// The document of Landrith. It holds no map data of its own: the map belongs to
// the map view and the script is theScenarioScript.

#include "platform/afx/document.h"

class CLandrithDoc : public CDocument {
  DECLARE_DYNCREATE(CLandrithDoc)
 public:
  CLandrithDoc();
};
