/*
 * Shows the thumbnail strip and runs its one worker thread. Each Start call turns catalogue
 * records into Sources for StartWorker, which first stops the old worker and empties the strip,
 * then runs RunWorker on a new thread with the current strip number. The worker lays the
 * thumbnails out left to right, appends each one under m_lock and posts the width so far.
 * WindowProc accepts only the current strip's postings; drawing and selection read the list under
 * the same lock.
 */
#include "editor/sectionview.h"

#include "editor/itemview.h"
#include "editor/landrithview.h"
#include "platform/afx/dc.h"
#include "platform/os/qt/qttext.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

IMPLEMENT_DYNCREATE(CSectionView, CView)

CSectionView* g_pSectionView = nullptr;
// StopWorker raises it while it joins and lowers it afterwards, so the next worker starts with it
// clear.
std::atomic<bool> g_bThumbnailAbort{false};

namespace {

constexpr int32_t kStripGap = 32;  // before the first thumbnail and between them
constexpr int32_t kStripTop = 4;
constexpr int32_t kCaptionGap = 4;
constexpr int32_t kSelectMargin = 32;   // scroll position left of a selected thumbnail
constexpr int32_t kCaptionWidth = 160;  // room for a caption, from its thumbnail's left
constexpr int32_t kLineStep = 16;
constexpr int32_t kPageStep = 256;
// A feature whose sprite is a single pixel shows the default picture at this size.
constexpr int32_t kDefaultThumbnailWidth = 80;
constexpr int32_t kDefaultThumbnailHeight = 64;

// Half-open on both axes: a thumbnail at x 32 that is 64 wide covers x 32 to 95, and 96 misses it.
bool Contains(const ThumbnailRecord& record, int32_t x, int32_t y) {
  return x >= record.x && x < record.x + record.width && y >= record.y &&
         y < record.y + record.height;
}

}  // namespace

CSectionView::CSectionView() {
  g_pSectionView = this;
}

CSectionView::~CSectionView() {
  StopWorker();
  if (g_pSectionView == this) g_pSectionView = nullptr;
}

BOOL CSectionView::Create(const char* lpszClassName, const char* lpszWindowName, DWORD dwStyle,
                          const CRect& rect, CWnd* pParentWnd, UINT nID, CCreateContext* pContext) {
  return CView::Create(lpszClassName, lpszWindowName, dwStyle | WS_HSCROLL, rect, pParentWnd, nID,
                       pContext);
}

// One source per record, in order, with the tree item the record stands for.
template <typename Record, typename Describe>
std::vector<CSectionView::Source> CSectionView::SourcesOf(const std::vector<Record>& records,
                                                          Describe describe) {
  std::vector<Source> sources;
  for (const Record& record : records) {
    Source source = describe(record);
    source.tag = g_pItemView ? g_pItemView->TreeItemOf(record.item) : nullptr;
    sources.push_back(std::move(source));
  }
  return sources;
}

void CSectionView::StartSectionThumbnails(std::vector<CatalogSection> records) {
  StartWorker(SourcesOf(records, [](const CatalogSection& section) {
    return Source{Source::Kind::Section, section.path, {}, section.world, {}, {}};
  }));
}

void CSectionView::StartFeatureThumbnails(std::vector<CatalogFeature> records) {
  StartWorker(SourcesOf(records, [](const CatalogFeature& feature) {
    if (!feature.gafPath.empty())
      return Source{Source::Kind::Feature, feature.gafPath, feature.sequence, feature.world, {},
                    feature.name};
    // Feature models are coloured by the side named by their file's first letters.
    const size_t nameStart = feature.modelPath.find_last_of("\\/") + 1;
    return Source{
        Source::Kind::Model, feature.modelPath, {}, {}, feature.modelPath.substr(nameStart, 3),
        feature.name};
  }));
}

void CSectionView::StartUnitThumbnails(std::vector<CatalogUnit> records) {
  StartWorker(SourcesOf(records, [](const CatalogUnit& unit) {
    return Source{Source::Kind::Model, unit.modelPath, {}, {}, unit.side, unit.name};
  }));
}

void CSectionView::StartWorker(std::vector<Source> sources) {
  StopWorker();
  // StopWorker has already counted m_strip up, so the new thread is handed the new strip's number.
  m_worker = std::thread(&CSectionView::RunWorker, this, std::move(sources), m_strip);
}

void CSectionView::StopWorker() {
  if (m_worker.joinable()) {
    // The worker checks the flag only after each thumbnail, so the join waits for the one in
    // progress, a model render included.
    g_bThumbnailAbort = true;
    m_worker.join();
    g_bThumbnailAbort = false;
  }
  {
    std::lock_guard lock(m_lock);
    m_thumbnails.clear();
    m_selected = -1;
  }
  // Extents the old worker posted and that are still on their way are not this strip's.
  ++m_strip;
  m_stripWidth = 0;
  updateScrollRange(TRUE);
}

void CSectionView::RunWorker(std::vector<Source> sources, uint32_t strip) {
  // Each thumbnail starts one gap after the last one's right edge. Widths 64 then 80 give x 32 and
  // 128, and the posted extents 128 and 240 each end in a trailing gap.
  int32_t nextX = kStripGap;
  for (const Source& source : sources) {
    ThumbnailRecord record;
    record.x = nextX;
    record.y = kStripTop;
    record.caption = source.caption;
    record.tag = source.tag;
    MakeThumbnail(source, record);
    nextX = record.x + record.width + kStripGap;
    {
      std::lock_guard lock(m_lock);
      // Appended under the lock because the user-interface thread reads the list while the worker
      // runs.
      m_thumbnails.push_back(std::move(record));
    }
    // Posted, not sent: the user-interface thread may be blocked in StopWorker's join.
    PostMessage(kThumbnailExtentMessage, strip, nextX);
    // Checked after the append, so a stopped worker leaves at most one more record, which
    // StopWorker then clears.
    if (g_bThumbnailAbort) return;
  }
}

void CSectionView::MakeThumbnail(const Source& source, ThumbnailRecord& record) {
  QImage picture;
  bool placeholder = false;
  switch (source.kind) {
    case Source::Kind::Section: {
      // A section the editor cannot read shows the placeholder with the reason under
      // it; choosing it in the catalogue says more.
      std::string fault;
      picture = RenderSection(source.file.c_str(), source.world.c_str(), &fault);
      if (!fault.empty()) {
        record.caption = fault;
        placeholder = true;
      }
      break;
    }
    case Source::Kind::Feature:
      picture = RenderFeature(source.file.c_str(), source.sequence.c_str(), source.world.c_str());
      // A 1 x 1 sprite counts as having no picture and gets the default one.
      placeholder = picture.width() == 1 && picture.height() == 1;
      break;
    case Source::Kind::Model: {
      // A model is not drawn without the mutex: the thumbnail stays empty.
      os::NamedMutex mutex("ZP3D_MUTEX");
      os::TimedLock hold(mutex, CLandrithView::kModelMutexWaitMs);
      if (hold.locked()) picture = RenderModel(source.file.c_str(), source.side.c_str());
      placeholder = picture.width() == 1 && picture.height() == 1;
      break;
    }
  }
  // A placeholder record always takes 80 x 64, whatever DefaultThumbnail returns, even a null
  // image. Any other null picture, such as a model drawn without the mutex, gives a zero-size
  // record, and the next thumbnail follows one gap later.
  if (placeholder) {
    picture = DefaultThumbnail();
    record.width = kDefaultThumbnailWidth;
    record.height = kDefaultThumbnailHeight;
  } else {
    record.width = picture.width();
    record.height = picture.height();
  }
  record.bitmap = std::move(picture);
}

QImage CSectionView::DefaultThumbnail() {
  // Palette tables and the default bitmap are made at start-up, before any worker,
  // and only read afterwards.
  if (!g_pLandrithView) return {};
  const std::vector<uint8_t>& bgr = g_pLandrithView->DefaultBitmap();
  constexpr int32_t kSide = 64;
  // Only an exact 64 x 64 three-byte picture, 12288 bytes, is used; any other size gives a null
  // image.
  if (bgr.size() != size_t(kSide) * kSide * 3) return {};
  QImage image(kSide, kSide, QImage::Format_RGB888);
  for (int32_t y = 0; y < kSide; ++y) {
    const uint8_t* from = bgr.data() + size_t(y) * kSide * 3;
    uint8_t* to = image.scanLine(y);
    for (int32_t x = 0; x < kSide; ++x) {
      // The default bitmap is stored blue, green, red, so bytes 0 and 2 swap places for
      // Format_RGB888.
      to[x * 3] = from[x * 3 + 2];
      to[x * 3 + 1] = from[x * 3 + 1];
      to[x * 3 + 2] = from[x * 3];
    }
  }
  return image;
}

LRESULT CSectionView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kThumbnailExtentMessage) {
    // A posting from a stopped worker carries an older strip number and is dropped. Either way the
    // message ends here and never reaches CView.
    if (uint32_t(wParam) == m_strip) {
      m_stripWidth = int32_t(lParam);
      updateScrollRange(FALSE);
      Invalidate(FALSE);
    }
    return 0;
  }
  return CView::WindowProc(message, wParam, lParam);
}

void CSectionView::SelectByTag(HTREEITEM tag) {
  int32_t x = -1;
  {
    std::lock_guard lock(m_lock);
    const auto it =
        std::find_if(m_thumbnails.begin(), m_thumbnails.end(),
                     [tag](const ThumbnailRecord& record) { return record.tag == tag; });
    if (it == m_thumbnails.end()) return;
    m_selected = int32_t(it - m_thumbnails.begin());
    x = it->x;
  }
  // A record at x 320 sets the position to 288, which puts the thumbnail kSelectMargin from the
  // left edge.
  SetScrollPos(SB_HORZ, x - kSelectMargin);
  Invalidate(FALSE);
}

void CSectionView::ClearSelection() {
  {
    std::lock_guard lock(m_lock);
    m_selected = -1;
  }
  Invalidate(FALSE);
}

HTREEITEM CSectionView::GetSelectedTag() {
  std::lock_guard lock(m_lock);
  if (m_selected < 0 || size_t(m_selected) >= m_thumbnails.size()) return nullptr;
  return m_thumbnails[size_t(m_selected)].tag;
}

std::vector<ThumbnailRecord> CSectionView::Thumbnails() {
  std::lock_guard lock(m_lock);
  return m_thumbnails;
}

void CSectionView::OnDraw(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  const int32_t scrollX = GetScrollPos(SB_HORZ);
  // The frame is painted off screen at the client's size, at least 1 x 1, and then copied in one
  // drawImage; OnEraseBkgnd leaves the background alone.
  QImage frame(std::max(client.Width(), 1), std::max(client.Height(), 1), QImage::Format_RGB888);
  frame.fill(Qt::black);
  QPainter painter(&frame);
  QFont font = painter.font();
  font.setPointSize(6);
  painter.setFont(font);
  painter.setPen(Qt::white);
  {
    std::lock_guard lock(m_lock);
    for (size_t i = 0; i < m_thumbnails.size(); ++i) {
      const ThumbnailRecord& record = m_thumbnails[i];
      // Thumbnails wholly outside the visible span are skipped: at scroll 200, one at x 32 that is
      // 64 wide ends at 96 and is not drawn.
      if (record.x + record.width < scrollX || record.x > scrollX + client.Width()) continue;
      const int32_t x = record.x - scrollX;
      if (!record.bitmap.isNull()) painter.drawImage(x, record.y, record.bitmap);
      const int32_t captionTop = record.y + record.height + kCaptionGap;
      painter.drawText(QRect(x, captionTop, kCaptionWidth, client.Height() - captionTop),
                       Qt::AlignLeft | Qt::AlignTop, os::qt::toQt(record.caption));
      if (int32_t(i) == m_selected) {
        painter.setPen(QColor(255, 255, 0));
        painter.drawRect(x - 1, record.y - 1, record.width + 1, record.height + 1);
        painter.setPen(Qt::white);
      }
    }
  }
  painter.end();
  pDC->GetPainter()->drawImage(0, 0, frame);
}

// The whole client is drawn.
BOOL CSectionView::OnEraseBkgnd(CDC*) {
  return TRUE;
}

void CSectionView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
  int minPos = 0, maxPos = 0;
  GetScrollRange(SB_HORZ, &minPos, &maxPos);
  int position = GetScrollPos(SB_HORZ);
  switch (nSBCode) {
    case SB_LINELEFT: position -= kLineStep; break;
    case SB_LINERIGHT: position += kLineStep; break;
    case SB_PAGELEFT: position -= kPageStep; break;
    case SB_PAGERIGHT: position += kPageStep; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: position = int(nPos); break;
    default: return;
  }
  // Clamped to the range from 0 up: at 10, a line left gives -6 and lands on 0.
  SetScrollPos(SB_HORZ, std::clamp(position, 0, std::max(0, maxPos)));
  Invalidate(FALSE);
}

void CSectionView::OnSize(UINT nType, int cx, int cy) {
  CView::OnSize(nType, cx, cy);
  updateScrollRange(TRUE);
}

// The strip scrolls over its real width, as the worker measured it, so the last
// thumbnail can be reached however wide the thumbnails are.
void CSectionView::updateScrollRange(BOOL bRedraw) {
  if (!IsWindow()) return;
  CRect client;
  GetClientRect(&client);
  // With a strip 1000 wide and a client 600 wide, the range is 0 to 400, where the client's right
  // edge meets the strip's end. A strip narrower than the client gives 0 to 0.
  SetScrollRange(SB_HORZ, 0, std::max<int>(0, m_stripWidth - client.Width()), bRedraw);
}

void CSectionView::OnLButtonDown(UINT nFlags, CPoint point) {
  const int32_t x = point.x + GetScrollPos(SB_HORZ);
  HTREEITEM tag = nullptr;
  {
    std::lock_guard lock(m_lock);
    m_selected = -1;
    for (size_t i = 0; i < m_thumbnails.size(); ++i) {
      if (!Contains(m_thumbnails[i], x, point.y)) continue;
      m_selected = int32_t(i);
      tag = m_thumbnails[i].tag;
      break;
    }
  }
  Invalidate(FALSE);
  // The tree is told only after the lock is released; SelectByTag takes the same lock, which is a
  // plain std::mutex.
  if (tag && g_pItemView) {
    g_pItemView->Tree().SelectItem(tag);
    g_pItemView->Tree().Invalidate();
  }
  CView::OnLButtonDown(nFlags, point);
}
