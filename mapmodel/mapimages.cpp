// The minimap and the radar image: the terrain reduced to palette indices of the
// map's world, as the radar view shows them and the terrain file stores them.
//
// The reduction joins the library with the map drawing it shares its colour search
// with. Until then both images keep what they hold, and the terrain file carries them
// as they are.
#include "mapmodel/mapdata.h"

bool MapData::BuildMinimap(const char*, bool) {
  return true;
}

bool MapData::BuildRadarImage(const char*) {
  return true;
}
