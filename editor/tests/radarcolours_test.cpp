// The radar pane's colours in the whole main window: a map section of two known
// colours pasted with the mouse shows on the radar in exactly the colours of the
// world's palette that stand for them, and land without a picture in the palette's
// black.
#include "editor/itemview.h"
#include "editor/landrithview.h"
#include "editor/radarview.h"
#include "editor/tests/landrithframetest.h"
#include "editor/tests/viewmouse.h"
#include "engine/jpegimage.h"
#include "tools/demodata/palettes.h"

#include <gtest/gtest.h>
#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kPictureId = 0x00c0ffee;
constexpr int32_t kSectionCells = 32;  // 2 x 2 blocks, a 512 x 512 picture

// Every channel four above a multiple of eight: the picture's small coding errors
// stay within the same 5-bit terrain colour.
constexpr demodata::Rgb kWestColour{204, 44, 92};
constexpr demodata::Rgb kEastColour{44, 172, 220};
constexpr uint8_t kWestIndex = 37;
constexpr uint8_t kEastIndex = 201;
constexpr uint8_t kBlackIndex = 7;

QRgb Shown(demodata::Rgb colour) {
  return qRgb(colour.red, colour.green, colour.blue);
}

class RadarColoursTest : public LandrithFrameTest {
 protected:
  // The world "amber" and its palettes, a section of it and the section's picture:
  // its western half in one colour, its eastern half in another.
  void SetUp() override {
    WriteGameFile("sections/amber/hills/halves.tnt", "");  // written once started
    {
      const testsupport::ScopedCurrentFolder data(m_data.folder());
      demodata::Palette palette;
      palette.fill({128, 128, 128});
      palette[0] = {255, 0, 255};
      palette[kBlackIndex] = {0, 0, 0};
      palette[kWestIndex] = kWestColour;
      palette[kEastIndex] = kEastColour;
      ASSERT_TRUE(demodata::WritePalettePcx("amber", palette));
      ASSERT_TRUE(demodata::WritePalettePcx("amber_features", palette));
    }
    constexpr int32_t side = kSectionCells * 16;
    std::vector<uint8_t> rgb(size_t(side) * side * 3);
    for (int32_t y = 0; y < side; ++y) {
      for (int32_t x = 0; x < side; ++x) {
        const demodata::Rgb c = x < side / 2 ? kWestColour : kEastColour;
        uint8_t* pixel = &rgb[(size_t(y) * side + size_t(x)) * 3];
        pixel[0] = c.red;
        pixel[1] = c.green;
        pixel[2] = c.blue;
      }
    }
    std::filesystem::create_directories(m_data / "terrain");
    ASSERT_EQ(1, JpegImage::WriteFile((m_data / "terrain/00c0ffee.jpg").c_str(), rgb.data(), side,
                                      side, 100, nullptr));
    Start();
    ASSERT_EQ(std::string("amber"), g_pLandrithView->GetWorldName());
    MapData& map = *g_pLandrithView->GetMap();
    ASSERT_TRUE(map.New(kSectionCells, kSectionCells));
    for (int32_t z = 0; z < kSectionCells / 2; ++z) {
      for (int32_t x = 0; x < kSectionCells / 2; ++x)
        map.SetTile(x, z, MapTile{kPictureId, uint8_t(x), uint8_t(z), {}});
    }
    ASSERT_TRUE(map.WriteTnt("sections\\amber\\hills\\halves.tnt"));
    ASSERT_TRUE(map.New(64, 64));
    map.SetZoom(1.0f);
  }

  // The radar's picture at minimap pixel (column, row).
  static QRgb RadarAt(int column, int row) {
    CRect client;
    g_pRadarView->GetClientRect(&client);
    const MapData& map = *g_pLandrithView->GetMap();
    const RadarBox box = RadarBoxOf(map.Width(), map.Height(), client.Width(), client.Height());
    const QImage picture = g_pRadarView->GetClientWidget()->grab().toImage();
    return picture.pixel(box.left + column, box.top + row);
  }
};

TEST_F(RadarColoursTest, PastedLandShowsInTheWorldPalettesColoursForIt) {
  ASSERT_NE(nullptr, g_pRadarView);
  ASSERT_TRUE(g_pItemView->Tree().SelectItem(
      g_pItemView->TreeItemOf(g_pItemView->Catalog().Sections().at(0).item)));
  // Its bottom-right block under the mouse: the section covers the map's first two
  // blocks each way, minimap pixels 0-62 (8.1 map pixels each).
  const QPoint blockOneOne(300, 280);
  SendMouse(g_pLandrithView->GetClientWidget(), QEvent::MouseButtonPress, Qt::LeftButton,
            blockOneOne);
  SendMouse(g_pLandrithView->GetClientWidget(), QEvent::MouseButtonRelease, Qt::LeftButton,
            blockOneOne);
  Settle();
  struct Case {
    int column, row;
    QRgb colour;
  };
  const std::vector<Case> cases = {
      {5, 5, Shown(kWestColour)},   {25, 50, Shown(kWestColour)}, {40, 5, Shown(kEastColour)},
      {60, 60, Shown(kEastColour)}, {100, 20, qRgb(0, 0, 0)},  // beyond the section: no picture
      {20, 100, qRgb(0, 0, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.colour, RadarAt(c.column, c.row)) << c.column << ", " << c.row;
  }
}

}  // namespace
