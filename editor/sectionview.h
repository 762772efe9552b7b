#pragma once
// The section pane: a horizontal strip of thumbnails of the catalogue group the user
// has chosen (map sections, features, or the units or buildings of a class), each
// with its caption. One worker thread at a time makes the pictures, so that the
// catalogue stays responsive while models render; it appends each finished
// thumbnail under the strip's lock and posts the new scroll extent to the view.
// Pictures are made on the worker as QImage; the widgets are touched only on the
// user-interface thread.
#include "editor/itemcatalog.h"
#include "platform/afx/treectrl.h"
#include "platform/afx/view.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ThumbnailRecord {
  QImage bitmap;  // null when the picture could not be made
  int32_t x = 0;  // top-left corner in strip coordinates
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::string caption;
  HTREEITEM tag = nullptr;  // the catalogue tree item it stands for
};

// Set by the user-interface thread to stop the worker after its current thumbnail.
extern std::atomic<bool> g_bThumbnailAbort;

class CSectionView : public CView {
  DECLARE_DYNCREATE(CSectionView)
 public:
  // The worker's scroll-extent message: lParam is the strip's width so far, wParam
  // the strip it belongs to.
  static constexpr UINT kThumbnailExtentMessage = 0xABCD;

  CSectionView();
  ~CSectionView() override;
  BOOL Create(const char* lpszClassName, const char* lpszWindowName, DWORD dwStyle,
              const CRect& rect, CWnd* pParentWnd, UINT nID,
              CCreateContext* pContext = nullptr) override;

  // Each stops the running worker, empties the strip and starts a worker over its
  // own copy of the records.
  void StartSectionThumbnails(std::vector<CatalogSection> records);
  void StartFeatureThumbnails(std::vector<CatalogFeature> records);
  void StartUnitThumbnails(std::vector<CatalogUnit> records);
  // Stops and joins the worker, then empties the strip.
  void StopWorker();
  void SelectByTag(HTREEITEM tag);
  // No thumbnail selected; the strip stays.
  void ClearSelection();
  HTREEITEM GetSelectedTag();
  // A copy of the strip as it stands, taken under its lock.
  std::vector<ThumbnailRecord> Thumbnails();

  // The pictures, made on the worker; a null image when there is none. A section
  // whose terrain file cannot be used says why in `fault`, for its caption.
  static QImage RenderSection(const char* path, const char* world, std::string* fault = nullptr);
  static QImage RenderFeature(const char* gafFile, const char* sequence, const char* world);
  // The caller holds "ZP3D_MUTEX": the engine's model drawing is process-wide.
  static QImage RenderModel(const char* modelFile, const char* side);

  // What the worker makes one thumbnail from.
  struct Source {
    enum class Kind { Section, Feature, Model } kind = Kind::Section;
    std::string file;      // terrain file, GAF file or model
    std::string sequence;  // GAF sequence
    std::string world;     // palette of sections and sprite features
    std::string side;      // palette of models
    std::string caption;
    HTREEITEM tag = nullptr;
  };

 protected:
  void OnDraw(CDC* pDC) override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  template <typename Record, typename Describe>
  static std::vector<Source> SourcesOf(const std::vector<Record>& records, Describe describe);
  void StartWorker(std::vector<Source> sources);
  void RunWorker(std::vector<Source> sources, uint32_t strip);
  void updateScrollRange(BOOL bRedraw);
  // One thumbnail's picture and size.
  void MakeThumbnail(const Source& source, ThumbnailRecord& record);
  // The view's default picture, for features whose sprite is a single pixel and
  // sections that cannot be shown.
  static QImage DefaultThumbnail();

  std::mutex m_lock;  // guards m_thumbnails and m_selected
  std::vector<ThumbnailRecord> m_thumbnails;
  int32_t m_selected = -1;
  std::thread m_worker;
  // User-interface thread only: which strip is shown (counted up whenever the strip
  // is emptied) and its width as its worker last posted it.
  uint32_t m_strip = 0;
  int32_t m_stripWidth = 0;
};

// The section view of the one main window; null while there is none.
extern CSectionView* g_pSectionView;
