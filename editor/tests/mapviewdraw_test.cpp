// The map view's frame: the order of its layers, where each layer puts its quads at
// several zooms and scroll positions, the placement previews under the mouse,
// scrolling and size, and the pixels the software device makes of it.
#include "editor/tests/mapviewtest.h"
#include "mapmodel/scenarioscript.h"

#include <gtest/gtest.h>
#include <QScrollBar>

#include <set>

namespace {

class MapViewDrawTest : public MapViewTest {
 protected:
  void TearDown() override {
    theScenarioScript.Clear();
    // The previews a test hands the catalogue are its own, not made by a selection.
    for (ZephTexture& texture : m_madeTextures) m_device->ReleaseTexture(&texture);
    MapViewTest::TearDown();
  }

  // The frame's calls with each run of quads of one kind as one entry.
  std::vector<std::string> FrameOutline() const {
    std::vector<std::string> outline;
    for (const DeviceCall& call : m_device->calls) {
      std::string what = call.what;
      if (what == "Sprite") what = SpriteKind(call);
      if (call.what != "Sprite" || outline.empty() || outline.back() != what)
        outline.push_back(what);
    }
    return outline;
  }
  std::string SpriteKind(const DeviceCall& call) const {
    if (call.corners[0].diffuse == 0) return "grid";
    if (call.texture == Textures().background) return "background";
    if (call.texture == Textures().red) return "red";
    if (call.texture == Textures().green) return "green";
    if (call.texture == Textures().blue) return "blue";
    return "other";
  }
  void ScrollTo(int x, int y) {
    m_view->SetScrollPos(SB_HORZ, x);
    m_view->SetScrollPos(SB_VERT, y);
    ASSERT_EQ(x, m_view->GetScrollPos(SB_HORZ));
    ASSERT_EQ(y, m_view->GetScrollPos(SB_VERT));
  }
  ZephTexture MakeTexture() {
    const uint16_t texels[16] = {};
    return m_madeTextures.emplace_back(
        m_device->CreateTexture(ZEPH_FORMAT_ARGB1555, 4, 4, texels, 0, nullptr));
  }

  std::vector<ZephTexture> m_madeTextures;
};

TEST_F(MapViewDrawTest, AFrameClearsThenDrawsItsLayersInOrder) {
  StartView(2, 2);
  theScenarioScript.AddTrigger("gate", 1, 1, 4, 4);
  m_view->ShowGrid(true);
  Redraw();
  EXPECT_EQ(FrameOutline(),
            (std::vector<std::string>{"BeginFrame", "Mode 1", "Mode 8", "Key FFFF00FF",
                                      "Clear 0 1 1", "BeginScene", "Mode 4", "background",
                                      // the map's own drawing
                                      "Mode 8", "Key FFFF00FF", "Mode 5", "Mode 5", "red", "blue",
                                      "grid", "EndScene", "EndFrame"}));
  // Every quad runs top-left, top-right, bottom-right, bottom-left over the whole texture.
  const DeviceCall& quad = *std::find_if(m_device->calls.begin(), m_device->calls.end(),
                                         [](const DeviceCall& c) { return c.what == "Sprite"; });
  const float u[4] = {0, 1, 1, 0};
  const float v[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(u[i], quad.corners[i].u);
    EXPECT_EQ(v[i], quad.corners[i].v);
    EXPECT_EQ(0.0f, quad.corners[i].z);
    EXPECT_EQ(1.0f, quad.corners[i].rhw);
    EXPECT_EQ(0xFFFFFFFFu, quad.corners[i].diffuse);
    EXPECT_EQ(0u, quad.corners[i].specular);
  }
  EXPECT_EQ(quad.corners[0].y, quad.corners[1].y);
  EXPECT_EQ(quad.corners[1].x, quad.corners[2].x);
  EXPECT_EQ(quad.corners[3].x, quad.corners[0].x);

  // Hidden triggers and grid are left out.
  m_view->ShowGrid(false);
  m_view->ShowTriggers(false);
  Redraw();
  const std::vector<std::string> outline = FrameOutline();
  EXPECT_EQ(0, std::count(outline.begin(), outline.end(), "grid"));
  EXPECT_EQ(0, std::count(outline.begin(), outline.end(), "blue"));
}

TEST_F(MapViewDrawTest, BackgroundBlocksAndGridLinesFollowZoomAndScrollInsideTheClient) {
  StartView(4, 4);
  ASSERT_GT(Client().Width(), 320);
  ASSERT_LT(Client().Width(), 400);
  ASSERT_GT(Client().Height(), 220);
  ASSERT_LT(Client().Height(), 300);
  struct Case {
    float zoom;
    int scrollX, scrollY;
    size_t blocks;  // the visible ones
    Quad first;
    Quad firstGridRow;     // below the first block
    Quad firstGridColumn;  // right of it
  };
  const Case cases[] = {
      // 32-pixel blocks, all 8 x 8 on the screen; the grid stays 2 pixels wide.
      {0.125f, 0, 0, 64, {1, 0, 32, 31}, {0, 31, 31, 33}, {31, 0, 33, 33}},
      // Blocks before the client are skipped; odd screen columns go to the even one left.
      {0.75f, 101, 0, 6, {-75, 0, 116, 191}, {-75, 191, 116, 193}, {116, 0, 118, 193}},
      {1.0f, 300, 100, 4, {-43, -100, 212, 155}, {-44, 155, 211, 157}, {211, -100, 213, 157}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    m_view->GetMap()->SetZoom(c.zoom);
    ScrollTo(c.scrollX, c.scrollY);
    DrawLayer(Access::kBackground);
    const std::vector<Quad> blocks = Quads(Textures().background);
    ASSERT_EQ(c.blocks, blocks.size());
    EXPECT_EQ(c.first, blocks[0]);
    DrawLayer(Access::kGrid);
    ASSERT_EQ(2 * c.blocks, m_device->calls.size());
    const DeviceCall& row = m_device->calls[0];
    const DeviceCall& column = m_device->calls[1];
    EXPECT_EQ(c.firstGridRow,
              (Quad{row.corners[0].x, row.corners[0].y, row.corners[2].x, row.corners[2].y}));
    EXPECT_EQ(c.firstGridColumn, (Quad{column.corners[0].x, column.corners[0].y,
                                       column.corners[2].x, column.corners[2].y}));
    EXPECT_EQ(0u, row.corners[0].diffuse);
  }
  // Grid colours alternate green and blue by row (horizontal lines) and by column.
  m_view->GetMap()->SetZoom(0.125f);
  ScrollTo(0, 0);
  DrawLayer(Access::kGrid);
  const ZephTexture green = Textures().green;
  const ZephTexture blue = Textures().blue;
  const std::vector<ZephTexture> firstRow = {green, green, green, blue, green, green, green, blue};
  for (size_t i = 0; i < firstRow.size(); ++i) EXPECT_EQ(firstRow[i], m_device->calls[i].texture);
  EXPECT_EQ(blue, m_device->calls[16].texture);  // row 1, column 0: horizontal line
  EXPECT_EQ(green, m_device->calls[17].texture);
}

TEST_F(MapViewDrawTest, GameAreaBandsCoverTheLastTileRowsAndColumnAtEveryZoom) {
  StartView(2, 2);
  struct Case {
    float zoom;
    int scrollX, scrollY;
    Quad rows, column;
  };
  const Case cases[] = {
      {1.0f, 0, 0, {0, 896, 1024, 1024}, {992, 0, 1024, 896}},
      {0.5f, 0, 0, {0, 448, 512, 512}, {496, 0, 512, 448}},
      {0.125f, 0, 0, {0, 112, 128, 128}, {124, 0, 128, 112}},
      {0.5f, 100, 50, {0, 423, 462, 487}, {446, 0, 462, 423}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    m_view->GetMap()->SetZoom(c.zoom);
    ScrollTo(c.scrollX, c.scrollY);
    DrawLayer(Access::kGameAreaBands);
    EXPECT_EQ((std::vector<Quad>{c.rows, c.column}), Quads(Textures().red));
  }
}

TEST_F(MapViewDrawTest, ObjectLayersMeasureFromTheScrollPositionThenZoom) {
  StartView(2, 2);
  MapData& map = *m_view->GetMap();
  ScrollTo(100, 60);  // zoom 0.5: screen = trunc((map pixel - scroll) / 2)

  MapEditState& edit = Access::Edit(*m_view);
  theScenarioScript.AddTrigger("gate", 10, 5, 20, 8);
  edit.mode = NewTriggerDrag{CPoint(70, 3), CPoint(60, 1)};  // past the right edge: cut there
  DrawLayer(Access::kTriggers);
  EXPECT_EQ((std::vector<Quad>{{430, -22, 462, 2}, {30, 10, 110, 34}}), Quads(Textures().blue));

  // The held copy, 2 x 1 blocks, with its top-left block at the paste position less the
  // offset; the blocks being lassoed; the cells being cleared.
  struct Case {
    EditMode mode;
    std::vector<Quad> green, red;
  };
  const LassoMode holding{LassoMode::Phase::HoldingCopy, CPoint(0, 0), CPoint(1, 0), CPoint(3, 2),
                          CPoint(1, 1)};
  const LassoMode dragging{LassoMode::Phase::Dragging, CPoint(2, 1), CPoint(0, 0), CPoint(),
                           CPoint()};
  const Case cases[] = {
      {holding, {{206, 98, 462, 226}}, {}},
      {dragging, {}, {{-50, -30, 334, 226}}},
      {ClearAreaMode{CPoint(5, 4), CPoint(3, 6)}, {}, {{-26, 2, -2, 26}}},
      {ClearAreaMode{CPoint(5, 4), CPoint(-1, 6)}, {}, {}},  // no rectangle yet
      {LassoMode{}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode.index());
    edit.mode = c.mode;
    DrawLayer(Access::kRegionRectangle);
    EXPECT_EQ(c.green, Quads(Textures().green));
    EXPECT_EQ(c.red, Quads(Textures().red));
  }
  edit.mode = NoEditMode{};

  map.SetStartPosition(10, 12, 1);
  edit.selection.startPosition = 2;
  PlacedUnit unit;
  unit.x = 20;
  unit.z = 10;
  unit.width = 40;
  unit.height = 30;
  map.Units().push_back(unit);
  map.SetCell(20, 10, MapCell{50, kNoFeature, 0});
  edit.selection.unit = 0;
  DrawLayer(Access::kSelection);
  // The unit stands half its cell's height up; the start position is 32 x 32 pixels.
  EXPECT_EQ((std::vector<Quad>{{100, 30, 120, 45}, {30, 66, 46, 82}}), Quads(Textures().green));
  map.Units().clear();
}

TEST_F(MapViewDrawTest, LinesAndPagesStopAtTheRangeAndTheThumbGoesWhereItIsDragged) {
  StartView(2, 2);
  m_view->GetMap()->SetZoom(1.0f);
  m_view->ZoomChanged();
  int minimum = 0;
  int limit = 0;
  m_view->GetScrollRange(SB_HORZ, &minimum, &limit);
  // The map less what the client shows of it.
  ASSERT_EQ(1024 - Client().Width(), limit);
  struct Case {
    int from;
    UINT code;
    UINT thumb;
    int to;
  };
  const Case cases[] = {
      {limit - 30, SB_LINERIGHT, 0, limit},
      {limit - 100, SB_LINERIGHT, 0, limit - 36},
      {10, SB_LINELEFT, 0, 0},
      {100, SB_LINELEFT, 0, 36},
      {100, SB_PAGERIGHT, 0, 356},
      {300, SB_PAGELEFT, 0, 44},
      {limit - 5, SB_PAGERIGHT, 0, limit},
      {100, SB_PAGELEFT, 0, 0},
      {0, SB_THUMBTRACK, 123, 123},
      {0, SB_THUMBPOSITION, 50, 50},
      {77, SB_ENDSCROLL, 5, 77},
      {77, SB_TOP, 5, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    m_view->SetScrollPos(SB_HORZ, c.from);
    Access::HScroll(*m_view, c.code, c.thumb);
    EXPECT_EQ(c.to, m_view->GetScrollPos(SB_HORZ));
  }
  m_view->GetScrollRange(SB_VERT, &minimum, &limit);
  ASSERT_GT(limit, 256);
  m_view->SetScrollPos(SB_VERT, limit - 30);
  Access::VScroll(*m_view, SB_LINEDOWN, 0);
  EXPECT_EQ(limit, m_view->GetScrollPos(SB_VERT));
  Access::VScroll(*m_view, SB_PAGEUP, 0);
  EXPECT_EQ(limit - 256, m_view->GetScrollPos(SB_VERT));
  Access::VScroll(*m_view, SB_THUMBTRACK, 7);
  EXPECT_EQ(7, m_view->GetScrollPos(SB_VERT));
}

TEST_F(MapViewDrawTest, SizeRoundsUpToEightAndAnEmptySideChangesNothing) {
  StartView(2, 2);
  auto range = [&](int bar) {
    int minimum = 0;
    int maximum = 0;
    m_view->GetScrollRange(bar, &minimum, &maximum);
    return maximum;
  };
  m_view->GetMap()->SetZoom(1.0f);
  m_device->calls.clear();
  Access::Size(*m_view, 101, 50);
  EXPECT_EQ(CallsSince(0), std::vector<std::string>{"Resolution 104x56"});
  EXPECT_EQ(1024 - 101, range(SB_HORZ));
  EXPECT_EQ(1024 - 50, range(SB_VERT));
  m_device->calls.clear();
  Access::Size(*m_view, 0, 50);
  Access::Size(*m_view, 101, 0);
  EXPECT_TRUE(m_device->calls.empty());
  EXPECT_EQ(1024 - 101, range(SB_HORZ));
  EXPECT_EQ(1024 - 50, range(SB_VERT));
  // A map narrower than the client has nothing to scroll.
  Access::Size(*m_view, 1500, 50);
  EXPECT_EQ(0, range(SB_HORZ));
}

// The view shows client / zoom map pixels: the bars stop where that part reaches the
// map's far edge, and their thumbs are that part of the map long.
TEST_F(MapViewDrawTest, TheScrollBarsKeepTheViewOnTheMapAndTheirThumbsShowItsPart) {
  StartView(2, 2);
  const auto bar = [&](const char* name) {
    return m_view->GetWidget()->findChild<QScrollBar*>(name);
  };
  ASSERT_NE(nullptr, bar("afxHorzScroll"));
  ASSERT_NE(nullptr, bar("afxVertScroll"));
  struct Case {
    float zoom;
    int limitX, limitY, pageX, pageY;
  };
  const Case cases[] = {
      {1.0f, 1024 - 101, 1024 - 50, 101, 50},
      {0.5f, 1024 - 202, 1024 - 100, 202, 100},
      {0.125f, 1024 - 808, 1024 - 400, 808, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    m_view->GetMap()->SetZoom(c.zoom);
    Access::Size(*m_view, 101, 50);
    EXPECT_EQ(c.limitX, bar("afxHorzScroll")->maximum());
    EXPECT_EQ(c.limitY, bar("afxVertScroll")->maximum());
    EXPECT_EQ(c.pageX, bar("afxHorzScroll")->pageStep());
    EXPECT_EQ(c.pageY, bar("afxVertScroll")->pageStep());
  }
  // Zooming out from the far corner brings the view back onto the map.
  const CRect client = Client();
  m_view->GetMap()->SetZoom(1.0f);
  m_view->ZoomChanged();
  m_view->SetScrollPos(SB_HORZ, 1024 - client.Width());
  m_view->SetScrollPos(SB_VERT, 1024 - client.Height());
  m_view->GetMap()->SetZoom(0.5f);
  m_view->ZoomChanged();
  EXPECT_EQ(1024 - 2 * client.Width(), m_view->GetScrollPos(SB_HORZ));
  EXPECT_EQ(1024 - 2 * client.Height(), m_view->GetScrollPos(SB_VERT));
}

TEST_F(MapViewDrawTest, WithoutADeviceSizeAndDrawDoNothing) {
  m_view = new CLandrithView;
  ASSERT_TRUE(m_view->Create(nullptr, "Map", WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 1));
  Access::Size(*m_view, 64, 64);
  Access::Draw(*m_view);
  int minimum = 0;
  int maximum = 0;
  m_view->GetScrollRange(SB_HORZ, &minimum, &maximum);
  EXPECT_EQ(0, maximum);
}

// A failed load leaves such a map: it has no size, so not even background blocks.
TEST_F(MapViewDrawTest, AMapWithoutCellsShowsOnlyTheClearedFrame) {
  StartView(2, 2);
  theScenarioScript.AddTrigger("gate", 1, 1, 4, 4);
  m_view->ShowGrid(true);
  m_view->GetMap()->Clear();
  Redraw();
  const std::vector<std::string> outline = FrameOutline();
  EXPECT_EQ(outline, (std::vector<std::string>{"BeginFrame", "Mode 1", "Mode 8", "Key FFFF00FF",
                                               "Clear 0 1 1", "BeginScene", "Mode 4", "EndScene",
                                               "EndFrame"}));
}

class CursorPreviewTest : public MapViewDrawTest {
 protected:
  void SetUp() override {
    MapViewDrawTest::SetUp();
    StartCatalogue();
    StartView(4, 4);
    m_view->GetMap()->SetZoom(0.5f);
  }
  void TearDown() override {
    for (CatalogSection& section : g_pItemView->Catalog().Sections()) section.preview = nullptr;
    MapViewDrawTest::TearDown();
  }
  std::vector<DeviceCall> Preview() {
    DrawLayer(Access::kCursorPreview);
    return m_device->calls;
  }
  size_t PreviewSprites() {
    const std::vector<DeviceCall> calls = Preview();
    return size_t(std::count_if(calls.begin(), calls.end(),
                                [](const DeviceCall& call) { return call.what == "Sprite"; }));
  }
  ItemCatalog& Catalog() { return g_pItemView->Catalog(); }
};

TEST_F(CursorPreviewTest, NothingFollowsTheMouseWithoutAnItemOrOutsideTheView) {
  PointAt(150, 100);
  EXPECT_TRUE(Preview().empty());
  Choose(Catalog().StartPositionItem());
  EXPECT_EQ(1u, PreviewSprites());
  PointAt(-40, 100);
  EXPECT_TRUE(Preview().empty());
  // Items without a preview of their own, and the trigger, draw nothing.
  PointAt(150, 100);
  Choose(Catalog().TriggerItem());
  EXPECT_TRUE(Preview().empty());
  Choose(Catalog().Buildings().at(0).item);
  EXPECT_EQ(0u, PreviewSprites());
  Choose(Catalog().Features().at(0).item);
  EXPECT_EQ(0u, PreviewSprites());
  Choose(Catalog().Sections().at(0).item);
  EXPECT_TRUE(Preview().empty());
}

TEST_F(CursorPreviewTest, StartPositionMarkerOfTheChosenPlayerSitsOnTheCellUnderTheMouse) {
  Choose(Catalog().StartPositionItem());
  PointAt(150, 100);
  g_PlayerCombo.SetCurSel(2);
  Preview();
  EXPECT_EQ((std::vector<Quad>{{144, 96, 160, 112}}), Quads(m_view->GetMarkerTexture(2)));
  EXPECT_EQ(1u, m_device->calls.size());
  g_PlayerCombo.SetCurSel(-1);
  EXPECT_TRUE(Preview().empty());
}

TEST_F(CursorPreviewTest, UnitStandsOnItsCellAndTurnsRedWhereItMayNotBePlaced) {
  CatalogUnit& depot = Catalog().Buildings().at(0);
  depot.previewTexture = MakeTexture();
  depot.previewWidth = 64;
  depot.previewHeight = 48;
  Choose(depot.item);
  PointAt(150, 100);  // cell (18, 12), screen (144, 96)
  std::vector<DeviceCall> calls = Preview();
  EXPECT_EQ("Mode 5", calls.at(0).what);
  EXPECT_EQ((std::vector<Quad>{{128, 84, 160, 108}}), Quads(depot.previewTexture));
  EXPECT_TRUE(Quads(Textures().red).empty());

  // Raised by half its cell's height; too steep for the building.
  m_view->GetMap()->SetCell(18, 12, MapCell{40, kNoFeature, 0});
  Preview();
  EXPECT_EQ((std::vector<Quad>{{128, 74, 160, 98}}), Quads(depot.previewTexture));
  EXPECT_EQ((std::vector<Quad>{{128, 74, 160, 98}}), Quads(Textures().red));
}

TEST_F(CursorPreviewTest, FeatureIsLiftedByItsCellAndTurnsRedOnACellThatRefusesFeatures) {
  CatalogFeature& wreck = Catalog().Features().at(0);
  wreck.previewTexture = MakeTexture();
  wreck.previewWidth = 32;
  wreck.previewHeight = 32;
  wreck.previewXOffset = 10;
  wreck.previewYOffset = 20;
  wreck.footprintX = 2;
  wreck.footprintZ = 2;
  Choose(wreck.item);
  PointAt(150, 100);
  m_view->GetMap()->SetCell(18, 12, MapCell{40, kNoFeature, 0});
  Preview();
  EXPECT_EQ((std::vector<Quad>{{147, 84, 163, 100}}), Quads(wreck.previewTexture));
  EXPECT_TRUE(Quads(Textures().red).empty());
  m_view->GetMap()->SetCell(18, 12, MapCell{40, kNoPlacementFeatureId, 0});
  Preview();
  EXPECT_EQ((std::vector<Quad>{{147, 84, 163, 100}}), Quads(Textures().red));
}

TEST_F(CursorPreviewTest, SectionHangsUpAndLeftOfTheMouseWithItsEdgesMatchedAgainstTheMap) {
  SectionPreview preview;
  preview.width = 512;  // 32 x 16 cells
  preview.height = 256;
  preview.texture = MakeTexture();
  preview.topEdge.assign(32, 100);
  preview.bottomEdge.assign(32, 0);
  preview.leftEdge.assign(16, 0);
  preview.rightEdge.assign(16, 0);
  CatalogSection& section = Catalog().Sections().at(0);
  section.preview = &preview;
  Choose(section.item);
  MapData& map = *m_view->GetMap();
  map.SetZoom(0.125f);  // blocks of 32 screen pixels
  PointAt(170, 100);    // block column 5, row 3: the section covers cells (64, 48) to (95, 63)

  struct Case {
    uint8_t first, second;  // map heights above the top edge's two segments
    bool firstMatches, secondMatches;
  };
  const Case cases[] = {{60, 69, false, true}, {68, 100, false, true}, {100, 131, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.first));
    for (int32_t x = 64; x < 96; ++x)
      map.SetCell(x, 47, MapCell{x < 80 ? c.first : c.second, kNoFeature, 0});
    const std::vector<DeviceCall> calls = Preview();
    EXPECT_EQ((std::vector<Quad>{{128, 96, 192, 128}}), Quads(preview.texture));
    // Top border at y 96, bottom at 128, left at x 128, right at 192.
    std::vector<Quad> green = {
        {128, 127, 160, 129}, {160, 127, 192, 129}, {127, 96, 129, 128}, {191, 96, 193, 128}};
    std::vector<Quad> red;
    (c.secondMatches ? green : red)
        .insert((c.secondMatches ? green : red).begin(), {160, 95, 192, 97});
    (c.firstMatches ? green : red)
        .insert((c.firstMatches ? green : red).begin(), {128, 95, 160, 97});
    EXPECT_EQ(green, Quads(Textures().green));
    EXPECT_EQ(red, Quads(Textures().red));
    // The marks are opaque.
    const auto mode = std::find_if(calls.begin(), calls.end(),
                                   [](const DeviceCall& call) { return call.what == "Mode 4"; });
    ASSERT_NE(mode, calls.end());
    EXPECT_EQ(preview.texture, std::prev(mode)->texture);
  }

  // At the map's top-left corner only the sides with map beside them are marked.
  ScrollTo(0, 0);
  PointAt(40, 10);  // block (1, 0): cells (0, 0) to (31, 15)
  Preview();
  EXPECT_EQ((std::vector<Quad>{{0, 31, 32, 33}, {32, 31, 64, 33}, {63, 0, 65, 32}}),
            Quads(Textures().green));
  EXPECT_TRUE(Quads(Textures().red).empty());
  section.preview = nullptr;  // the test's own, gone with it
}

// The frame as the software device makes it: background blocks with their one-pixel
// gaps, and the grid over them.
TEST_F(MapViewDrawTest, SoftwareDeviceShowsTheBackgroundAndTheGrid) {
  StartView(2, 2);
  m_view->GetMap()->SetZoom(1.0f);
  Access::Size(*m_view, Client().Width(), Client().Height());
  Redraw();
  ASSERT_GT(m_target.m_presents, 0);
  auto pixel = [&](int x, int y) {
    return m_target.m_frame.at(size_t(y) * size_t(m_target.m_frameWidth) + size_t(x));
  };
  const uint16_t background = pixel(10, 10);
  EXPECT_NE(0, background);
  EXPECT_EQ(background, pixel(255, 200));
  EXPECT_EQ(0, pixel(0, 10));    // each block starts one pixel in
  EXPECT_EQ(0, pixel(10, 255));  // and ends one pixel short at the bottom

  m_view->ShowGrid(true);
  Redraw();
  EXPECT_EQ(background, pixel(10, 10));
  // The translucent line lies over the gap below block row 0 and the first row of row 1.
  EXPECT_NE(0, pixel(10, 255));
  EXPECT_NE(background, pixel(10, 256));
  EXPECT_NE(0, pixel(10, 256));
  EXPECT_EQ(background, pixel(10, 253));
  EXPECT_NE(background, pixel(255, 10));
  EXPECT_NE(0, pixel(255, 10));
}

}  // namespace
