// The section pane's thumbnail strip in the whole main window, headless: where the
// worker puts each thumbnail, the scroll extent it posts, stopping and restarting it
// while the user-interface thread reads the strip, and the catalogue tick that
// decides which group the strip shows.
#include "editor/sectionview.h"
#include "editor/itemview.h"
#include "editor/landrithview.h"
#include "editor/sectionpreview.h"
#include "editor/tests/landrithframetest.h"
#include "engine/gafwriter.h"
#include "mapmodel/tntimage.h"
#include "testsupport/files.h"
#include "testsupport/tntfiles.h"

#include <gtest/gtest.h>
#include <QAbstractSlider>
#include <QApplication>
#include <QElapsedTimer>

#include <string>
#include <type_traits>
#include <vector>

namespace {

class SectionViewTest : public LandrithFrameTest {
 protected:
  void SetUp() override {
    Write("sections/amber/hills/a.tnt", "x");
    testsupport::writeBytes(m_data.folder() / "sections/amber/hills/wide.tnt",
                            maptest::EncodeTnt(m_wideSection));
    std::vector<uint8_t> future = maptest::EncodeTnt(m_wideSection);
    maptest::SetField(future, maptest::kVersionField, 0x3000);
    testsupport::writeBytes(m_data.folder() / "sections/amber/hills/future.tnt", future);
    Write("features/corpses/w.tdf",
          "[Wreck] { description=Wreck; filename=wide; seqname=s; }\n"
          "[Dot] { description=Dot; filename=dot; seqname=s; }\n");
    WriteSprite("anims/wide.gaf", 100, 20);
    WriteSprite("anims/thin.gaf", 50, 10);
    WriteSprite("anims/mid.gaf", 80, 30);
    WriteSprite("anims/dot.gaf", 1, 1);
    WriteSprite("anims/broad.gaf", 400, 20);
    // Start-up fills the catalogue with the world the Scenario dialog offers first.
    Start();
    ASSERT_NE(nullptr, g_pSectionView);
    ASSERT_NE(nullptr, g_pItemView);
    Settle();
  }

  void Write(const std::string& path, const std::string& text) { WriteGameFile(path, text); }
  void WriteSprite(const std::string& path, uint16_t width, uint16_t height) {
    GafFrameRecord frame;
    frame.width = width;
    frame.height = height;
    frame.data.assign(size_t(width) * height, 7);
    const GafSequenceRecord sequence{"s", 0, {frame}};
    testsupport::writeBytes(m_data.folder() / path, GafWriter::Build({&sequence, 1}));
  }
  static CatalogFeature Sprite(const std::string& gaf) {
    CatalogFeature feature;
    feature.name = gaf;
    feature.gafPath = "anims\\" + gaf + ".gaf";
    feature.sequence = "s";
    return feature;
  }
  // Lets the worker finish and its posted messages arrive.
  static std::vector<ThumbnailRecord> WaitForStrip(size_t count) {
    QElapsedTimer waited;
    waited.start();
    while (g_pSectionView->Thumbnails().size() < count && waited.elapsed() < 5000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    Settle();
    return g_pSectionView->Thumbnails();
  }

  const maptest::TntRecipe m_wideSection = maptest::PatternedRecipe(32, 16);
};

TEST_F(SectionViewTest, ThumbnailsLineUpWithGapsAndTheWorkerPostsTheStripsExtent) {
  g_pSectionView->StartFeatureThumbnails(
      {Sprite("wide"), Sprite("thin"), Sprite("mid"), Sprite("dot"), Sprite("missing")});
  const std::vector<ThumbnailRecord> strip = WaitForStrip(5);
  ASSERT_EQ(strip.size(), 5u);
  struct Expected {
    int32_t x, width, height;
  };
  // A single-pixel sprite stands as the default picture; a missing one is empty.
  const Expected expected[] = {
      {32, 100, 20}, {164, 50, 10}, {246, 80, 30}, {358, 80, 64}, {470, 0, 0}};
  for (size_t i = 0; i < strip.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(strip[i].x, expected[i].x);
    EXPECT_EQ(strip[i].y, 4);
    EXPECT_EQ(strip[i].width, expected[i].width);
    EXPECT_EQ(strip[i].height, expected[i].height);
  }
  EXPECT_EQ(strip[0].caption, "wide");
  CRect client;
  g_pSectionView->GetClientRect(&client);
  int minPos = -1, maxPos = -1;
  g_pSectionView->GetScrollRange(SB_HORZ, &minPos, &maxPos);
  EXPECT_EQ(maxPos, std::max(0, 470 + 32 - client.Width()));
}

// Thumbnails wider than the pane: the strip scrolls over its real width, also after
// the pane changes size, so the last one can be reached; an emptied strip does not
// scroll.
TEST_F(SectionViewTest, TheStripScrollsOverItsRealWidth) {
  g_pSectionView->StartFeatureThumbnails(std::vector<CatalogFeature>(5, Sprite("broad")));
  ASSERT_EQ(WaitForStrip(5).size(), 5u);
  const int32_t width = 32 + 5 * (400 + 32);
  const auto scrollLimit = [] {
    int minPos = -1, maxPos = -1;
    g_pSectionView->GetScrollRange(SB_HORZ, &minPos, &maxPos);
    return maxPos;
  };
  const auto clientWidth = [] {
    CRect client;
    g_pSectionView->GetClientRect(&client);
    return client.Width();
  };
  EXPECT_EQ(scrollLimit(), width - clientWidth());
  m_frame->GetWidget()->resize(900, 700);
  Settle();
  EXPECT_EQ(scrollLimit(), width - clientWidth());
  g_pSectionView->StopWorker();
  EXPECT_EQ(scrollLimit(), 0);
}

TEST_F(SectionViewTest, SelectingByTagAndScrollingStayInTheStrip) {
  std::vector<CatalogFeature> sprites(12, Sprite("wide"));
  sprites[1].item = g_pItemView->Catalog().FeatureCategories()[0].item;
  const HTREEITEM tag = g_pItemView->TreeItemOf(sprites[1].item);
  g_pSectionView->StartFeatureThumbnails(sprites);
  WaitForStrip(sprites.size());
  EXPECT_EQ(g_pSectionView->GetSelectedTag(), nullptr);
  g_pSectionView->SelectByTag(tag);
  EXPECT_EQ(g_pSectionView->GetSelectedTag(), tag);

  // The strip is wider than the pane: 32 + 12 x (100 + 32) pixels.
  g_pSectionView->SetScrollPos(SB_HORZ, 10);
  g_pSectionView->DispatchScroll(SB_HORZ, QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(g_pSectionView->GetScrollPos(SB_HORZ), 0);
  g_pSectionView->DispatchScroll(SB_HORZ, QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(g_pSectionView->GetScrollPos(SB_HORZ), 256);

  g_pSectionView->StopWorker();
  EXPECT_TRUE(g_pSectionView->Thumbnails().empty());
  EXPECT_EQ(g_pSectionView->GetSelectedTag(), nullptr);
}

// Run under tsan too: restarting the worker while the user-interface thread paints
// and reads the strip.
TEST_F(SectionViewTest, RestartingTheWorkerWhileTheStripIsReadIsSafe) {
  std::vector<CatalogFeature> sprites;
  for (int i = 0; i < 12; ++i)
    for (const char* name : {"wide", "thin", "mid"}) sprites.push_back(Sprite(name));
  for (int round = 0; round < 20; ++round) {
    g_pSectionView->StartFeatureThumbnails(sprites);
    for (int read = 0; read < 3; ++read) {
      g_pSectionView->GetSelectedTag();
      g_pSectionView->Invalidate();
      QApplication::processEvents();
    }
  }
  const std::vector<ThumbnailRecord> strip = WaitForStrip(sprites.size());
  EXPECT_EQ(strip.size(), sprites.size());
  g_pSectionView->StopWorker();
}

TEST_F(SectionViewTest, TheCatalogueTickShowsTheChosenGroupInTheStrip) {
  CItemTreeCtrl& tree = g_pItemView->Tree();
  const ItemCatalog& catalog = g_pItemView->Catalog();
  const CatalogItem corpsesItem = catalog.FeatureCategories()[0].item;
  const HTREEITEM corpses = g_pItemView->TreeItemOf(corpsesItem);
  CatalogItem wreckItem = kNoCatalogItem;
  for (const CatalogFeature& feature : catalog.Features()) {
    if (feature.name == "Wreck") wreckItem = feature.item;
  }
  ASSERT_NE(wreckItem, kNoCatalogItem);
  const HTREEITEM wreck = g_pItemView->TreeItemOf(wreckItem);

  ChooseInCatalogue(corpsesItem);
  // The category's features in the tree's order.
  std::vector<ThumbnailRecord> strip = WaitForStrip(2);
  ASSERT_EQ(strip.size(), 2u);
  EXPECT_EQ(strip[0].tag, tree.GetChildItem(corpses));
  EXPECT_EQ(strip[1].tag, tree.GetNextSiblingItem(tree.GetChildItem(corpses)));
  const bool wreckFirst = strip[0].tag == wreck;
  EXPECT_EQ(strip[wreckFirst ? 0 : 1].width, 100);

  // The item itself: its thumbnail is selected, the strip stays.
  ChooseInCatalogue(wreckItem);
  EXPECT_EQ(g_pSectionView->GetSelectedTag(), wreck);
  // Back up to the folder: only the selection goes.
  ChooseInCatalogue(corpsesItem);
  EXPECT_EQ(g_pSectionView->GetSelectedTag(), nullptr);
  EXPECT_EQ(g_pSectionView->Thumbnails().size(), 2u);

  // An item without a record of its own empties the strip.
  ChooseInCatalogue(catalog.TriggerItem());
  EXPECT_TRUE(g_pSectionView->Thumbnails().empty());
}

}  // namespace

namespace {

TEST_F(SectionViewTest, TheChosenItemHasAPlacementPreviewUntilTheSelectionMovesOn) {
  ItemCatalog& catalog = g_pItemView->Catalog();
  auto find = [](auto& records, const std::string& name) {
    for (auto& record : records) {
      if (record.name == name) return &record;
    }
    return static_cast<std::remove_reference_t<decltype(records[0])>*>(nullptr);
  };
  CatalogSection* section = find(catalog.Sections(), "wide");
  CatalogFeature* wreck = find(catalog.Features(), "Wreck");
  CatalogFeature* dot = find(catalog.Features(), "Dot");
  ASSERT_TRUE(section && wreck && dot);

  ChooseInCatalogue(section->item);
  ASSERT_NE(section->preview, nullptr);
  const SectionPreview& preview = *section->preview;
  EXPECT_EQ(preview.width, 512);
  EXPECT_EQ(preview.height, 256);
  // The border heights, each side as long as the section is along it.
  const std::vector<uint8_t>& heights = m_wideSection.heights;
  ASSERT_EQ(preview.topEdge.size(), 32u);
  ASSERT_EQ(preview.bottomEdge.size(), 32u);
  ASSERT_EQ(preview.leftEdge.size(), 16u);
  ASSERT_EQ(preview.rightEdge.size(), 16u);
  EXPECT_EQ(preview.topEdge[5], heights[5]);
  EXPECT_EQ(preview.bottomEdge[5], heights[15 * 32 + 5]);
  EXPECT_EQ(preview.leftEdge[3], heights[3 * 32]);
  EXPECT_EQ(preview.rightEdge[3], heights[3 * 32 + 31]);

  // A sprite of one pixel previews as the map view's placeholder.
  ChooseInCatalogue(dot->item);
  EXPECT_EQ(section->preview, nullptr);
  ASSERT_NE(g_pLandrithView->GameData().DefaultFeatureTexture(), nullptr);
  EXPECT_EQ(dot->previewTexture, g_pLandrithView->GameData().DefaultFeatureTexture());

  ChooseInCatalogue(wreck->item);
  EXPECT_EQ(dot->previewTexture, nullptr);
  EXPECT_EQ(dot->previewWidth, 0);
  EXPECT_EQ(wreck->previewWidth, 100);
  EXPECT_EQ(wreck->previewHeight, 20);
}

}  // namespace

namespace {

// A section file of a version the editor does not know came with someone's add-on:
// the one section is refused, saying why, and the editor goes on.
TEST_F(SectionViewTest, ASectionOfAnUnknownVersionIsRefusedWithItsReasonAndTheEditorGoesOn) {
  ItemCatalog& catalog = g_pItemView->Catalog();
  std::vector<CatalogSection> sections;
  for (const CatalogSection& section : catalog.Sections()) {
    if (section.name == "future" || section.name == "wide") sections.push_back(section);
  }
  ASSERT_EQ(sections.size(), 2u);
  const bool futureFirst = sections[0].name == "future";
  g_pSectionView->StartSectionThumbnails(sections);
  const std::vector<ThumbnailRecord> strip = WaitForStrip(2);
  ASSERT_EQ(strip.size(), 2u);
  const ThumbnailRecord& future = strip[futureFirst ? 0 : 1];
  EXPECT_EQ(future.caption, "Unknown version 0x00003000");
  EXPECT_EQ(future.width, 80);
  EXPECT_FALSE(future.bitmap.isNull());
  EXPECT_EQ(strip[futureFirst ? 1 : 0].caption, "");

  const CatalogSection& chosen = sections[futureFirst ? 0 : 1];
  ChooseInCatalogue(chosen.item);
  ASSERT_EQ(m_user->m_messageBoxes.count(), 1u);
  EXPECT_EQ(m_user->m_messageBoxes.shown()[0].text,
            "The map section sections\\amber\\hills\\future.tnt cannot be used: its terrain "
            "file is of an unknown version (0x00003000).");
  // The map view tells why it does not paste it.
  for (const CatalogSection& section : catalog.Sections()) {
    if (section.name != "future") continue;
    ASSERT_NE(section.preview, nullptr);
    EXPECT_EQ(section.preview->fault,
              "this section's terrain file is of an unknown version (0x00003000)");
    EXPECT_EQ(section.preview->texture, nullptr);
  }
  EXPECT_NE(nullptr, m_app->m_pMainWnd);
}

}  // namespace

namespace {

// The strips of the demo data: sections coloured with their world's palette and split
// by white block lines, units rendered from their models with their names.
class DemoStripTest : public LandrithFrameTest {
 protected:
  void SetUp() override {
    m_dataFolder = LANDRITH_TEST_DEMODATA;
    Start();
    ASSERT_NE(nullptr, g_pSectionView);
  }
  static std::vector<ThumbnailRecord> WaitForStrip(size_t count) {
    QElapsedTimer waited;
    waited.start();
    while (g_pSectionView->Thumbnails().size() < count && waited.elapsed() < 20000)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    return g_pSectionView->Thumbnails();
  }
};

TEST_F(DemoStripTest, ASectionThumbnailIsItsMinimapInTheWorldsColoursWithBlockLines) {
  const ItemCatalog& catalog = g_pItemView->Catalog();
  const CatalogSection* section = nullptr;
  for (const CatalogSection& candidate : catalog.Sections()) {
    const LoadedTnt tnt = LoadTnt(candidate.path.c_str());
    if (tnt.Ok() && tnt.image.HasTerrainGrid() && tnt.image.width >= 32 && tnt.image.minimap)
      section = &candidate;
  }
  ASSERT_NE(nullptr, section);
  const LoadedTnt tnt = LoadTnt(section->path.c_str());
  const TntPicture& minimap = *tnt.image.minimap;
  const QImage picture = CSectionView::RenderSection(section->path.c_str(), section->world.c_str());
  ASSERT_EQ(QSize(minimap.width, minimap.height), picture.size());
  const NamedPaletteRGBA* palette =
      g_pLandrithView->GameData().FindWorldPaletteRGBA(section->world);
  ASSERT_NE(nullptr, palette);
  const auto colour = [&](int x, int y) {
    const uint8_t* entry = palette->colors + 4 * minimap.pixels[size_t(y * minimap.width + x)];
    return qRgb(entry[0], entry[1], entry[2]);
  };
  // Away from the lines every pixel is the palette's colour of its index.
  EXPECT_EQ(colour(1, 1), picture.pixel(1, 1));
  EXPECT_EQ(colour(minimap.width - 2, minimap.height - 2),
            picture.pixel(minimap.width - 2, minimap.height - 2));
  // A line between block columns: every fourth row white, the others as they are.
  const int32_t blocksAcross = tnt.image.width / 16;
  const int32_t x = minimap.width / blocksAcross;
  EXPECT_EQ(qRgb(255, 255, 255), picture.pixel(x, 0));
  EXPECT_EQ(qRgb(255, 255, 255), picture.pixel(x, 4));
  EXPECT_EQ(colour(x, 1), picture.pixel(x, 1));
}

TEST_F(DemoStripTest, AUnitStripRendersEveryModelCaptionedWithItsName) {
  const ItemCatalog& catalog = g_pItemView->Catalog();
  ASSERT_FALSE(catalog.Units().empty());
  g_pSectionView->StartUnitThumbnails(catalog.Units());
  const std::vector<ThumbnailRecord> strip = WaitForStrip(catalog.Units().size());
  ASSERT_EQ(catalog.Units().size(), strip.size());
  int32_t x = 32;
  for (size_t i = 0; i < strip.size(); ++i) {
    SCOPED_TRACE(catalog.Units()[i].name);
    EXPECT_EQ(catalog.Units()[i].name, strip[i].caption);
    EXPECT_EQ(g_pItemView->TreeItemOf(catalog.Units()[i].item), strip[i].tag);
    EXPECT_FALSE(strip[i].bitmap.isNull());
    EXPECT_GT(strip[i].width, 1);
    EXPECT_EQ(x, strip[i].x);
    x += strip[i].width + 32;
    // The model stands on black, in its side's colours.
    EXPECT_EQ(qRgb(0, 0, 0), strip[i].bitmap.pixel(0, 0));
    bool coloured = false;
    for (int py = 0; py < strip[i].bitmap.height() && !coloured; ++py)
      for (int px = 0; px < strip[i].bitmap.width() && !coloured; ++px)
        coloured = strip[i].bitmap.pixel(px, py) != qRgb(0, 0, 0);
    EXPECT_TRUE(coloured);
  }
  g_pSectionView->StopWorker();
}

}  // namespace
