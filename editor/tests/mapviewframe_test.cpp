// Whole frames of the map view on the large demo map, as the software device paints
// them, pinned by their digests: the map at every zoom and at scroll positions on and
// off the map, and a frame with every overlay (grid, trigger, selection, lasso and a
// placement preview under the mouse). Any change to how a frame is drawn must leave
// every pixel where it was.
#include "editor/tests/mapviewtest.h"
#include "gamefs/qovafilesystem.h"
#include "mapmodel/scenarioscript.h"
#include "tools/demodata/demoset.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kClientWidth = 1024;
constexpr int kClientHeight = 768;

// FNV-1a over the frame's size and pixels.
uint64_t FrameDigest(const std::vector<uint16_t>& frame, int32_t width) {
  uint64_t hash = 14695981039346656037ull;
  const auto add = [&hash](uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      hash ^= (value >> (8 * i)) & 0xFF;
      hash *= 1099511628211ull;
    }
  };
  add(uint64_t(width), 4);
  add(frame.size(), 8);
  for (uint16_t pixel : frame) add(pixel, 2);
  return hash;
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

class MapViewFrameTest : public MapViewTest {
 protected:
  void SetUp() override {
    MapViewTest::SetUp();
    const fs::path data = LANDRITH_TEST_LARGE_DEMODATA;
    for (const char* archive : {demodata::kAddonArchive, demodata::kCoreArchive})
      ASSERT_TRUE(QovaFileSystem::Mount((data / archive).c_str(), false));
    StartCatalogue();
    // The client of the map view benchmark: the outer window grows by the scroll bars.
    m_target.m_size = {kClientWidth, kClientHeight};
    StartView(2, 2, kClientWidth, kClientHeight);
    const std::string package = (data / demodata::kMapsFolder / "large_battlefield.zmp").string();
    ASSERT_TRUE(m_view->GetMap()->LoadPackage(package.c_str()));
    m_view->MapReplaced(FALSE);
    QWidget* client = m_view->GetClientWidget();
    QWidget* outer = m_view->GetWidget();
    outer->resize(outer->width() + kClientWidth - client->width(),
                  outer->height() + kClientHeight - client->height());
    Settle();
    ASSERT_EQ(kClientWidth, client->width());
    ASSERT_EQ(kClientHeight, client->height());
    PointAt(-50, -50);
  }
  void TearDown() override {
    theScenarioScript.Clear();
    if (m_preview) m_device->ReleaseTexture(&m_preview);
    MapViewTest::TearDown();
  }

  // The digest of the frame painted at that zoom and scroll position.
  std::string Paint(float zoom, int x, int y) {
    m_view->GetMap()->SetZoom(zoom);
    m_view->SetScrollPos(SB_HORZ, x);
    m_view->SetScrollPos(SB_VERT, y);
    EXPECT_EQ(x, m_view->GetScrollPos(SB_HORZ));
    EXPECT_EQ(y, m_view->GetScrollPos(SB_VERT));
    Redraw();
    EXPECT_EQ(kClientWidth, m_target.m_frameWidth);
    EXPECT_EQ(size_t(kClientWidth) * kClientHeight, m_target.m_frame.size());
    return Hex(FrameDigest(m_target.m_frame, m_target.m_frameWidth));
  }

  // A patterned 64 x 48 preview with transparent texels, for the first building.
  void ChooseBuildingWithPreview() {
    std::vector<uint16_t> texels(64 * 48);
    for (size_t i = 0; i < texels.size(); ++i)
      texels[i] = i % 7 == 3 ? 0x7C1F : uint16_t(0x8000 | (i * 2654435761u >> 17));
    m_preview = m_device->CreateTexture(ZEPH_FORMAT_ARGB1555, 64, 48, texels.data(), 0, nullptr);
    CatalogUnit& building = g_pItemView->Catalog().Buildings().at(0);
    building.previewTexture = m_preview;
    building.previewWidth = 64;
    building.previewHeight = 48;
    Choose(building.item);
  }

  ZephTexture m_preview = nullptr;
};

TEST_F(MapViewFrameTest, TheMapPaintsTheSamePixelsAtEveryZoomAndPosition) {
  struct Case {
    float zoom;
    int x, y;
    const char* digest;
  };
  const Case cases[] = {
      {1.0f, 2048, 2048, "ab4b2521b62f4050"},   {0.5f, 2048, 2048, "217737e7a42a3a65"},
      {0.125f, 2048, 2048, "d03b5a5555f7783d"}, {1.0f, 0, 0, "b2891a7530602e56"},
      {1.0f, 192, 2048, "668bc0983aec2e66"},    {0.75f, 1001, 333, "5f27943a54fd4e26"},
      {0.25f, 7168, 7424, "49270a7fbc0b8297"},  {0.125f, 0, 0, "3f7bd8ba81780dc4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom << " at " << c.x << ", " << c.y);
    EXPECT_EQ(c.digest, Paint(c.zoom, c.x, c.y));
  }
}

TEST_F(MapViewFrameTest, OverlaysPaintTheSamePixels) {
  m_view->ShowGrid(true);
  theScenarioScript.AddTrigger("gate", 130, 130, 150, 141);
  MapEditState& edit = Access::Edit(*m_view);
  edit.selection.unit = 0;
  edit.mode =
      LassoMode{LassoMode::Phase::Dragging, CPoint(9, 9), CPoint(10, 11), CPoint(), CPoint()};
  ChooseBuildingWithPreview();
  PointAt(517, 389);
  EXPECT_EQ("1142240811440a05", Paint(0.5f, 2048, 2048));
  EXPECT_EQ("31a1a8edb7973f1e", Paint(0.75f, 1900, 2100));
  PointAt(20, 700);
  EXPECT_EQ("e4e7b794931c7c7a", Paint(0.125f, 0, 0));
}

// Tiles whose picture is missing are not drawn: the background shows there, with the
// one-pixel gaps of its blocks, beside tiles that cover only part of a block.
TEST_F(MapViewFrameTest, TheBackgroundShowsWhereTilesHaveNoPicture) {
  MapData& map = *m_view->GetMap();
  for (int32_t z = 61; z < 75; ++z) {
    for (int32_t x = 63; x < 70 + (z % 3) * 5; ++x) map.SetTile(x, z, MapTile{0xDEAD, 0, 0, 0});
  }
  EXPECT_EQ("37280aec3f5c46f6", Paint(1.0f, 1900, 1800));
  EXPECT_EQ("4786ba7d67ff62d7", Paint(0.5f, 1500, 1500));
  EXPECT_EQ("c7e08f17e26be327", Paint(0.75f, 1001, 1201));
  EXPECT_EQ("9d57530044c423fa", Paint(0.125f, 0, 0));
}

}  // namespace
