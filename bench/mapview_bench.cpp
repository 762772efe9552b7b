// The map view's paint of the large demo map in a 1024 x 768 client, at three zooms,
// and 100 line scrolls each followed by its paint, against the device's own floor
// for a frame of that size: clear and present. Then the same paint at zoom 1.0 in
// views drawing through the Direct3D and the Glide device, each against the view
// that draws through the software device. Thread processor time, since painting is
// single-threaded and the machine is shared.
#include "bench/benchsupport.h"
#include "editor/landrithapp.h"
#include "editor/landrithview.h"
#include "editor/viewpresenttarget.h"
#include "engine/gameapp.h"
#include "gamefs/qovafilesystem.h"
#include "platform/afx/winapp.h"
#include "platform/dx6/adapters.h"
#include "renderer/d3ddevice.h"
#include "renderer/glidedevice.h"
#include "renderer/softwaredevice.h"
#include "tools/demodata/demoset.h"
#include "tools/demodata/demowriter.h"

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <QApplication>
#include <QScrollBar>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kClientWidth = 1024;
constexpr int kClientHeight = 768;
constexpr int kLineScrolls = 100;

// The demo data with its large map, written and mounted once for every view.
bool MountLargeDemo(const fs::path& data) {
  if (!demodata::WriteDemoData(data.string(), demodata::DemoSize::Large)) return false;
  for (const char* archive : {demodata::kAddonArchive, demodata::kCoreArchive}) {
    if (!QovaFileSystem::Mount((data / archive).c_str(), false)) return false;
  }
  return true;
}

enum class DeviceKind { Software, Direct3D, Glide };

// The large demo map in a map view whose client is 1024 x 768, drawing through a
// device of the given kind; the software and Direct3D devices present into a frame
// image, as the view's own target keeps it.
class PaintedView {
 public:
  bool Start(const fs::path& data, DeviceKind kind) {
    m_view = new CLandrithView;
    if (!m_view->Create(nullptr, "Map", WS_VISIBLE, CRect(0, 0, kClientWidth, kClientHeight),
                        nullptr, 1))
      return false;
    m_target = std::make_unique<ViewPresentTarget>(m_view->GetClientWidget());
    std::unique_ptr<IZephDevice> device = OpenDevice(kind);
    if (!device) return false;
    m_device = device.get();
    m_view->StartWithDevice(device.release(), "ambervale", 2, 2);
    const std::string package = (data / demodata::kMapsFolder / "large_battlefield.zmp").string();
    if (!m_view->GetMap()->LoadPackage(package.c_str())) return false;
    // The outer window grows by the scroll bars so that the client is 1024 x 768.
    m_view->MapReplaced(FALSE);
    QApplication::processEvents();
    QWidget* client = m_view->GetClientWidget();
    QWidget* outer = m_view->GetWidget();
    outer->resize(outer->width() + kClientWidth - client->width(),
                  outer->height() + kClientHeight - client->height());
    QApplication::processEvents();
    return client->width() == kClientWidth && client->height() == kClientHeight;
  }
  ~PaintedView() {
    if (m_view) m_view->DestroyWindow();
    m_target.reset();
  }

  void SetZoom(float zoom) { m_view->GetMap()->SetZoom(zoom); }
  void ScrollTo(int x, int y) {
    m_view->SetScrollPos(SB_HORZ, x);
    m_view->SetScrollPos(SB_VERT, y);
  }
  // What a paint event does: the frame drawn and presented.
  void Paint() { m_view->GetClientWidget()->repaint(); }
  // A click on the horizontal bar's arrow, as the user scrolls.
  void LineScroll(bool right) {
    auto* bar = m_view->GetWidget()->findChild<QScrollBar*>("afxHorzScroll");
    bar->triggerAction(right ? QAbstractSlider::SliderSingleStepAdd
                             : QAbstractSlider::SliderSingleStepSub);
  }
  // The device's floor for a frame of the client's size.
  void ClearAndPresent() {
    m_device->BeginFrame();
    m_device->Clear(0, 1, 1);
    m_device->EndFrame();
  }
  int ScrollPosition() const { return m_view->GetScrollPos(SB_HORZ); }

 private:
  std::unique_ptr<IZephDevice> OpenDevice(DeviceKind kind) {
    switch (kind) {
      case DeviceKind::Software: {
        auto device = std::make_unique<ZephSoftwareDevice>();
        if (device->Open(nullptr, m_target.get(), "", kClientWidth, kClientHeight, 16, 0) != 1)
          return nullptr;
        return device;
      }
      case DeviceKind::Direct3D: {
        dx6::resetAdapters();
        auto device = std::make_unique<ZephD3DDevice>();
        if (device->Open(nullptr, m_target.get(), "", kClientWidth, kClientHeight, 16, 0) != 1)
          return nullptr;
        return device;
      }
      case DeviceKind::Glide: {
        // Full-screen at 1024 x 768: the board's own frame, not shown in the view.
        auto device = std::make_unique<ZephGlideDevice>();
        if (device->Open(nullptr, nullptr, "", kClientWidth, kClientHeight, 16, 1) != 1)
          return nullptr;
        return device;
      }
    }
    return nullptr;
  }

  CLandrithView* m_view = nullptr;
  // The frame image the view's own target keeps; it outlives the view's device.
  std::unique_ptr<ViewPresentTarget> m_target;
  IZephDevice* m_device = nullptr;  // the view's
};

PaintedView* g_painted = nullptr;
PaintedView* g_direct3D = nullptr;  // null when the device did not open
PaintedView* g_glide = nullptr;

// Argument: the zoom in eighths.
void BM_FullRedrawVsClearAndPresent(benchmark::State& state) {
  g_painted->SetZoom(float(state.range(0)) / 8);
  g_painted->ScrollTo(2048, 2048);
  bench::compareInterleaved(
      state, "ratio", [] { g_painted->Paint(); }, [] { g_painted->ClearAndPresent(); });
}

void BM_LineScrollsVsClearAndPresent(benchmark::State& state) {
  g_painted->SetZoom(1.0f);
  g_painted->ScrollTo(0, 2048);
  bool right = true;
  bench::compareInterleaved(
      state, "ratio",
      [&] {
        for (int i = 0; i < kLineScrolls; ++i) {
          g_painted->LineScroll(right);
          g_painted->Paint();
        }
        right = !right;
      },
      [] {
        for (int i = 0; i < kLineScrolls; ++i) g_painted->ClearAndPresent();
      });
  state.counters["position"] = g_painted->ScrollPosition();
}

// A 3D device's paint of the whole view at zoom 1.0 against the software device's.
void CompareWithSoftware(benchmark::State& state, PaintedView* subject) {
  if (!subject) {
    state.SkipWithError("the device did not open");
    return;
  }
  for (PaintedView* view : {subject, g_painted}) {
    view->SetZoom(1.0f);
    view->ScrollTo(2048, 2048);
  }
  bench::compareInterleaved(
      state, "ratio_vs_software", [&] { subject->Paint(); }, [] { g_painted->Paint(); });
}

void BM_Direct3DPaintVsSoftware(benchmark::State& state) {
  CompareWithSoftware(state, g_direct3D);
}

void BM_GlidePaintVsSoftware(benchmark::State& state) {
  CompareWithSoftware(state, g_glide);
}

}  // namespace

BENCHMARK(BM_Direct3DPaintVsSoftware)
    ->UseManualTime()
    ->Apply(bench::rounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlidePaintVsSoftware)
    ->UseManualTime()
    ->Apply(bench::rounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedrawVsClearAndPresent)
    ->Arg(8)
    ->Arg(4)
    ->Arg(1)
    ->UseManualTime()
    ->Apply(bench::rounds)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineScrollsVsClearAndPresent)
    ->UseManualTime()
    ->Iterations(4)
    ->Apply(bench::rounds)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const fs::path folder = fs::temp_directory_path() / ("mapview_bench." + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::current_path(folder);
  setenv("VENDRAK_REGISTRY_FILE", (folder / "registry.reg").c_str(), 1);
  int status = 1;
  {
    GameApp app;
    GameApp::SetDefaults(app);
    GameApp::Init(app, "mapview_bench");
    CLandrithApp landrith;
    if (AfxWinInit(argc, argv) && landrith.InitApplication()) {
      const fs::path data = fs::current_path() / "data";
      PaintedView painted, direct3D, glide;
      if (MountLargeDemo(data) && painted.Start(data, DeviceKind::Software)) {
        g_painted = &painted;
        if (direct3D.Start(data, DeviceKind::Direct3D)) g_direct3D = &direct3D;
        if (glide.Start(data, DeviceKind::Glide)) g_glide = &glide;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        status = 0;
      } else {
        std::fprintf(stderr, "the demo map could not be shown\n");
      }
    }
    AfxWinTerm();
    GameApp::Shutdown(app);
  }
  fs::current_path(fs::temp_directory_path());
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return status;
}
