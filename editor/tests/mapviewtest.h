#pragma once
// A map view as a window of its own, started on a software device that records what
// the view asks of it, with the catalogue pane beside it for the placement previews.
#include "editor/itemview.h"
#include "editor/landrithapp.h"
#include "editor/landrithview.h"
#include "editor/sectionpreview.h"
#include "renderer/softwaredevice.h"
#include "testsupport/files.h"
#include "testsupport/qtsession.h"
#include "testsupport/scratchapp.h"
#include "testsupport/zephtestsupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCursor>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

// One call the view made: its name ("Mode 5", "Sprite" ...) and, for sprites, the
// texture and the four corners.
struct DeviceCall {
  std::string what;
  ZephTexture texture = nullptr;
  ZephVertex corners[4] = {};
};

class RecordingDevice : public ZephSoftwareDevice {
 public:
  int BeginFrame() override {
    Log("BeginFrame");
    return ZephSoftwareDevice::BeginFrame();
  }
  int EndFrame() override {
    Log("EndFrame");
    return ZephSoftwareDevice::EndFrame();
  }
  void BeginScene() override {
    Log("BeginScene");
    ZephSoftwareDevice::BeginScene();
  }
  void EndScene() override {
    Log("EndScene");
    ZephSoftwareDevice::EndScene();
  }
  void Clear(uint32_t color, int target, int depth) override {
    Log("Clear " + std::to_string(color) + " " + std::to_string(target) + " " +
        std::to_string(depth));
    ZephSoftwareDevice::Clear(color, target, depth);
  }
  void SetDrawMode(int mode) override {
    Log("Mode " + std::to_string(mode));
    ZephSoftwareDevice::SetDrawMode(mode);
  }
  void SetColorKey(uint32_t color) override {
    char text[32];
    std::snprintf(text, sizeof text, "Key %08X", color);
    Log(text);
    ZephSoftwareDevice::SetColorKey(color);
  }
  int SetResolution(int width, int height) override {
    Log("Resolution " + std::to_string(width) + "x" + std::to_string(height));
    return ZephSoftwareDevice::SetResolution(width, height);
  }
  void DrawSprite(ZephTexture texture, const ZephVertex* vertices) override {
    DeviceCall call{"Sprite", texture};
    std::copy_n(vertices, 4, call.corners);
    calls.push_back(call);
    ZephSoftwareDevice::DrawSprite(texture, vertices);
  }

  std::vector<DeviceCall> calls;

 private:
  void Log(std::string what) { calls.push_back({std::move(what)}); }
};

// A quad's corners on the screen.
struct Quad {
  float left, top, right, bottom;
  bool operator==(const Quad&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Quad& q) {
  return out << "(" << q.left << ", " << q.top << ") - (" << q.right << ", " << q.bottom << ")";
}

// The view's private parts a drawing test sets or calls: its editing state, its fixed
// textures, the layers of its frame and the window handlers.
struct MapViewTestAccess {
  using Layer = void (CLandrithView::*)();
  static constexpr Layer kBackground = &CLandrithView::DrawBackground;
  static constexpr Layer kGameAreaBands = &CLandrithView::DrawGameAreaBands;
  static constexpr Layer kCursorPreview = &CLandrithView::DrawCursorPreview;
  static constexpr Layer kSelection = &CLandrithView::DrawSelection;
  static constexpr Layer kRegionRectangle = &CLandrithView::DrawRegionRectangle;
  static constexpr Layer kTriggers = &CLandrithView::DrawTriggers;
  static constexpr Layer kGrid = &CLandrithView::DrawGrid;

  static void DrawLayer(CLandrithView& view, Layer layer) { (view.*layer)(); }
  static void Draw(CLandrithView& view) { view.OnDraw(nullptr); }
  static void Size(CLandrithView& view, int cx, int cy) { view.OnSize(0, cx, cy); }
  static void HScroll(CLandrithView& view, UINT code, UINT pos) {
    view.OnHScroll(code, pos, nullptr);
  }
  static void VScroll(CLandrithView& view, UINT code, UINT pos) {
    view.OnVScroll(code, pos, nullptr);
  }
  static MapEditState& Edit(CLandrithView& view) { return view.m_edit; }
  static const CLandrithView::FixedTextures& Textures(const CLandrithView& view) {
    return view.m_textures;
  }
};

class MapViewTest : public ::testing::Test {
 protected:
  using Access = MapViewTestAccess;

  // Registers the resources the view's textures are drawn from.
  void SetUp() override { ASSERT_TRUE(m_app.InitApplication()); }

  void TearDown() override {
    if (m_view) m_view->DestroyWindow();  // the view deletes itself, then its device
    if (m_pane) m_pane->DestroyWindow();
  }

  // A view window of that outer size on a map of that many units, scroll ranges set
  // as start-up leaves them.
  void StartView(int32_t widthUnits, int32_t heightUnits, int width = 400, int height = 300) {
    m_view = new CLandrithView;
    ASSERT_TRUE(m_view->Create(nullptr, "Map", WS_VISIBLE, CRect(0, 0, width, height), nullptr, 1));
    auto device = std::make_unique<RecordingDevice>();
    ASSERT_EQ(1, device->Open(nullptr, &m_target, "", width, height, 16, 0));
    m_device = device.get();
    m_view->StartWithDevice(device.release(), "green", widthUnits, heightUnits);
    m_view->MapReplaced(TRUE);
    Settle();
  }

  // The catalogue pane with one section, one unit, one building and one feature.
  void StartCatalogue() {
    Write("sections/green/hills/ridge.tnt", "x");
    Write("units/runner.fbi", "[UNITINFO] { name=Runner; tedclass=Tanks; bmcode=1; }\n");
    Write("units/depot.fbi",
          "[UNITINFO] { name=Depot; tedclass=Tanks; bmcode=0; footprintx=2; footprintz=2; "
          "maxslope=10; }\n");
    Write("features/corpses/w.tdf", "[Wreck] { description=Wreck; object=wreck; }\n");
    m_pane = new CItemFrame;
    ASSERT_TRUE(
        m_pane->Create(nullptr, "Catalogue", WS_VISIBLE, CRect(0, 0, 200, 300), nullptr, 2));
    ASSERT_NE(nullptr, g_pItemView);
    g_pItemView->FillRoots();
    g_pItemView->LoadSections("green");
    g_pItemView->LoadUnits();
    g_pItemView->LoadFeatures("green");
    Settle();
  }
  void Write(const std::string& path, const std::string& text) {
    testsupport::writeText(m_game.folder / path, text);
  }
  void Choose(CatalogItem item) {
    ASSERT_TRUE(g_pItemView->Tree().SelectItem(g_pItemView->TreeItemOf(item)));
  }

  // Puts the mouse on that client point of the view.
  void PointAt(int x, int y) {
    QCursor::setPos(m_view->GetClientWidget()->mapToGlobal(QPoint(x, y)));
  }

  static void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  CRect Client() const {
    CRect client;
    m_view->GetClientRect(&client);
    return client;
  }

  std::vector<std::string> CallsSince(size_t first) const {
    std::vector<std::string> names;
    for (size_t i = first; i < m_device->calls.size(); ++i)
      names.push_back(m_device->calls[i].what);
    return names;
  }
  // The quads drawn with that texture, in order.
  std::vector<Quad> Quads(ZephTexture texture) const {
    std::vector<Quad> quads;
    for (const DeviceCall& call : m_device->calls) {
      if (call.what == "Sprite" && call.texture == texture)
        quads.push_back(
            {call.corners[0].x, call.corners[0].y, call.corners[2].x, call.corners[2].y});
    }
    return quads;
  }
  void Redraw() {
    m_device->calls.clear();
    Access::Draw(*m_view);
  }
  // Draws one layer alone.
  void DrawLayer(Access::Layer layer) {
    m_device->calls.clear();
    Access::DrawLayer(*m_view, layer);
  }
  const auto& Textures() const { return Access::Textures(*m_view); }

  testsupport::ScratchApp m_game;
  CLandrithApp m_app;
  testsupport::QtSession m_session{&m_app};
  RecordingTarget m_target;  // outlives the view's device
  CLandrithView* m_view = nullptr;
  RecordingDevice* m_device = nullptr;  // the view's
  CItemFrame* m_pane = nullptr;
};
