/*
 * Tests the rules NyraMap applies while it is built, without reading any file. Repeated entries,
 * including spellings that differ only in case, throw duplicate texts, and inconsistent calls
 * throw their own texts. Only Win32 platforms are added, and calls with null text look up existing
 * entries. One counter hands out ids, resources are found by name in any case while bundles and
 * packages compare exactly, and resetVerifies clears every target. thrownText lets each case
 * assert the exact message. Most maps have no manager; the lookup test gives one a package name.
 */
#include "update/model/nyramap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "update/metamap/nyraexceptions.h"
#include "update/nyraerrors.h"
#include "update/nyramanager.h"

namespace {

// Runs build on a fresh map and returns the text of the exception it threw,
// or "" when it threw none.
std::string thrownText(const std::function<void(NyraMap&)>& build) {
  // A map without a manager is enough for these calls. Only NyraException is caught, so any other
  // exception fails the test.
  NyraMap map(nullptr);
  try {
    build(map);
  } catch (const NyraException& e) {
    // The message is returned, not the exception type, so the table compares only texts.
    return e.message();
  }
  return "";
}

// Resources and bundles need a package to exist. The "*" package name used later is accepted only
// once one does.
NyraPackage* addWin32Package(NyraMap& map, const char* name) {
  return map.addPackage(name, map.addPlatform("Win32", "w"), "1.0");
}

struct DuplicateCase {
  const char* what;
  std::function<void(NyraMap&)> build;
  std::string text;
};

class Duplicates : public testing::TestWithParam<DuplicateCase> {};

TEST_P(Duplicates, ThrowTheirText) {
  EXPECT_EQ(thrownText(GetParam().build), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Duplicates,
    testing::Values(DuplicateCase{"mime identifier in another case",
                                  [](NyraMap& m) {
                                    m.addMimeType("application/zip", "zip");
                                    // Mime identifiers compare without case, so "ZIP" clashes with
                                    // "zip". The thrown text names the second, refused spelling.
                                    m.addMimeType("application/other", "ZIP");
                                  },
                                  "Duplicate entry: ZIP"},
                    DuplicateCase{"mime type in another case",
                                  [](NyraMap& m) {
                                    m.addMimeType("application/zip", "a");
                                    // Mime type texts ignore case too.
                                    m.addMimeType("Application/Zip", "b");
                                  },
                                  "Duplicate entry: Application/Zip"},
                    DuplicateCase{"second Win32 platform",
                                  [](NyraMap& m) {
                                    m.addPlatform("Win32", "a");
                                    // Any second Win32 platform clashes, whatever its case.
                                    m.addPlatform("WIN32", "b");
                                  },
                                  "Duplicate entry: WIN32"},
                    DuplicateCase{"locator",
                                  [](NyraMap& m) {
                                    m.addLocator("main");
                                    m.addLocator("main");
                                  },
                                  "Duplicate entry: main"},
                    DuplicateCase{"named link in another case",
                                  [](NyraMap& m) {
                                    NyraPlatform* p = m.addPlatform("Win32", "w");
                                    m.linkLocatorPlatform(p, m.addUri("http://a/x"), "src");
                                    // Link names ignore case, even when the URIs differ.
                                    m.linkLocatorPlatform(p, m.addUri("http://b/x"), "SRC");
                                  },
                                  "Duplicate entry: SRC"},
                    DuplicateCase{"source listed twice",
                                  [](NyraMap& m) {
                                    NyraLocatorPlatform* link = m.linkLocatorPlatform(
                                        m.addPlatform("Win32", "w"), m.addUri("http://a/x"), "src");
                                    NyraLocator* locator = m.addLocator("l");
                                    locator->addSource(link);
                                    // Listing the same link twice in one locator is refused, and
                                    // the text names the link, not the locator.
                                    locator->addSource(link);
                                  },
                                  "Duplicate entry: src"},
                    DuplicateCase{"locator as locator and map locator",
                                  [](NyraMap& m) {
                                    NyraPackage* package = addWin32Package(m, "pkg");
                                    // Adding one locator once as a plain locator and once with the
                                    // true flag counts as a duplicate, not as two roles.
                                    NyraLocator* locator = m.addLocator("l");
                                    package->addLocator(locator, false);
                                    package->addLocator(locator, true);
                                  },
                                  "Duplicate entry: l"},
                    DuplicateCase{"package",
                                  [](NyraMap& m) {
                                    NyraPlatform* p = m.addPlatform("Win32", "w");
                                    m.addPackage("pkg", p, "1");
                                    // A repeated package name clashes even with a different
                                    // version.
                                    m.addPackage("pkg", p, "2");
                                  },
                                  "Duplicate entry: pkg"},
                    DuplicateCase{"bundle identifier",
                                  [](NyraMap& m) {
                                    addWin32Package(m, "pkg");
                                    m.addBundle("b", "*", "", false);
                                    // A bundle identifier clashes whichever package each call
                                    // names.
                                    m.addBundle("b", "pkg", "", false);
                                  },
                                  "Duplicate entry: b"},
                    DuplicateCase{"resource name in another case",
                                  [](NyraMap& m) {
                                    addWin32Package(m, "pkg");
                                    m.addResource("Data\\A.bin", "*", "");
                                    // Resource names ignore case across the whole path, backslash
                                    // included.
                                    m.addResource("data\\a.BIN", "*", "");
                                  },
                                  "Duplicate entry: data\\a.BIN"},
                    DuplicateCase{"bundle file named by a resource",
                                  [](NyraMap& m) {
                                    addWin32Package(m, "pkg");
                                    m.addResource("patch.zip", "*", "");
                                    // checkUniqueName gives the bundle its file name and checks it
                                    // against resource names in any case.
                                    m.checkUniqueName(m.addBundle("b", "*", "", false),
                                                      "PATCH.ZIP");
                                  },
                                  "Duplicate entry: PATCH.ZIP"},
                    DuplicateCase{"resource named like a bundle file",
                                  [](NyraMap& m) {
                                    addWin32Package(m, "pkg");
                                    m.checkUniqueName(m.addBundle("b", "*", "", false),
                                                      "patch.zip");
                                    // The clash is also found in the other order, when the
                                    // resource comes after the bundle file.
                                    m.addResource("Patch.Zip", "*", "");
                                  },
                                  "Duplicate entry: Patch.Zip"},
                    DuplicateCase{"server pair in another case",
                                  [](NyraMap& m) {
                                    m.serverList()->add("a", "h");
                                    // Server pairs ignore case, and the text names the first field
                                    // of the refused pair.
                                    m.serverList()->add("A", "H");
                                  },
                                  "Duplicate entry: A"},
                    DuplicateCase{"long bundle identifier",
                                  [](NyraMap& m) {
                                    addWin32Package(m, "pkg");
                                    const std::string name(150, 'n');
                                    m.addBundle(name.c_str(), "*", "", false);
                                    // The message is cut to 99 characters. "Duplicate entry: "
                                    // takes 17 of them, which leaves 82 of the name's 150 'n's.
                                    m.addBundle(name.c_str(), "*", "", false);
                                  },
                                  "Duplicate entry: " + std::string(99 - 17, 'n')}),
    [](const testing::TestParamInfo<DuplicateCase>& info) {
      std::string name = info.param.what;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(NyraMap, ConsistencyErrorsThrowTheirTexts) {
  EXPECT_EQ(thrownText([](NyraMap& m) { m.addUri("http:"); }), "Invalid URI/URL: http:");
  // A null platform is refused with the same text as a platform that is not Win32.
  EXPECT_EQ(thrownText([](NyraMap& m) { m.addPackage("p", nullptr, ""); }), "Invalid platform");
  EXPECT_EQ(thrownText([](NyraMap& m) {
              m.linkLocatorPlatform(m.addPlatform("Win32", "w"), nullptr, "x");
            }),
            "Uninitialized object");
  EXPECT_EQ(thrownText([](NyraMap& m) {
              // A platform made outside the map counts as uninitialized for linking, even though
              // its text is Win32.
              NyraPlatform loose;
              loose.platformText = "Win32";
              m.linkLocatorPlatform(&loose, m.addUri("http://h/"), "x");
            }),
            "Uninitialized object");
  EXPECT_EQ(thrownText([](NyraMap& m) { m.addBundle("b", "nope", "", false); }),
            "Invalid arg (package): nope");
  // An unknown package is worded differently for resources than for bundles.
  EXPECT_EQ(thrownText([](NyraMap& m) { m.addResource("r", "nope", ""); }),
            "Invalid arg (unknown package): nope");
  // With no package in the map, "*" fails like any unknown name.
  EXPECT_EQ(thrownText([](NyraMap& m) { m.addResource("r", "*", ""); }),
            "Invalid arg (unknown package): *");
  EXPECT_EQ(thrownText([](NyraMap&) {
              // A server list that no map owns throws on add.
              NyraServerList list;
              list.add("a", "h");
            }),
            "Uninitialized object");
  // A null name is printed as "<null>".
  EXPECT_EQ(NyraExDupEntry(nullptr).message(), std::string("Duplicate entry: <null>"));
  // A 400-character URI gives a message cut to 255 characters.
  EXPECT_EQ(std::string(NyraExInvalidURI(std::string(400, 'u').c_str()).message()).size(), 255u);
}

TEST(NyraMap, OnlyWin32PlatformsAreAdded) {
  NyraMap map(nullptr);
  // The refusal is signalled by a nullptr return and an error number, not by an exception. The
  // number is reset first so the check sees this call's value.
  setNyraErrorNumber(0);
  EXPECT_EQ(map.addPlatform("Linux", "l"), nullptr);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kOutOfRange);
  EXPECT_TRUE(map.platforms().empty());
  NyraPlatform other;
  other.platformText = "Mac";
  other.setId(99);
  // A platform that is not Win32 is refused for a package even when it has an id.
  EXPECT_EQ(thrownText([&](NyraMap& m) { m.addPackage("p", &other, ""); }), "Invalid platform");
}

TEST(NyraMap, LookupFormsFindWithoutRegardToCase) {
  NyraMap map(nullptr);
  NyraMimeType* zip = map.addMimeType("application/zip", "Zip");
  NyraPlatform* win = map.addPlatform("win32", "W");
  // With null text, addMimeType and addPlatform look up an existing entry by identifier, ignoring
  // case.
  EXPECT_EQ(map.addMimeType(nullptr, "ZIP"), zip);
  EXPECT_EQ(map.addPlatform(nullptr, "w"), win);
  setNyraErrorNumber(0);
  // A failed lookup returns nullptr, sets kInvalid and adds nothing.
  EXPECT_EQ(map.addMimeType(nullptr, "none"), nullptr);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kInvalid);
  EXPECT_EQ(map.mimeTypes().size(), 1u);
}

TEST(NyraMap, IdsCountEveryAddIncludingARefusedUri) {
  NyraMap map(nullptr);
  // One counter serves every add. The platform takes 1, and the refused URI still uses 2, so the
  // URI gets 3. A repeated URI text or path returns the existing entry without a new id, so the
  // path takes 4. The server list, made on first use, takes 5 and keeps it.
  EXPECT_EQ(map.addPlatform("Win32", "w")->id(), 1);
  EXPECT_THROW(map.addUri("nonsense"), NyraExInvalidURI);
  NyraUri* uri = map.addUri("http://h/x");
  EXPECT_EQ(uri->id(), 3);
  EXPECT_EQ(map.addUri("http://h/x"), uri);  // one entry per text
  EXPECT_EQ(map.addPath("p"), map.addPath("p"));
  EXPECT_EQ(map.serverList()->id(), 5);
  EXPECT_EQ(map.serverList()->id(), 5);
  EXPECT_EQ(map.uris().size(), 1u);
}

TEST(NyraMap, FindsEntriesByName) {
  NyraManager manager;
  manager.setPackageName("Game");
  // The manager's package name "Game" is what findPackage later resolves to the first package.
  NyraMap map(&manager);
  NyraPlatform* win = map.addPlatform("Win32", "w");
  NyraPackage* first = map.addPackage("core", win, "1");
  NyraPackage* second = map.addPackage("extra", win, "");
  // An empty version is kept as given.
  EXPECT_EQ(second->m_version, "");
  NyraResource* resource = map.addResource("Maps\\One.map", "extra", "2");
  // "*" resolves to the first package, "core", and the true argument sets autoextract.
  NyraBundle* bundle = map.addBundle("b1", "*", "", true);
  EXPECT_EQ(resource->m_package, second);
  EXPECT_EQ(bundle->m_package, first);
  EXPECT_TRUE(bundle->autoextract);
  EXPECT_EQ(map.findResource("maps\\one.MAP"), resource);
  EXPECT_EQ(map.findBundle("b1"), bundle);
  EXPECT_EQ(map.findBundle("B1"), nullptr);  // identifiers compare exactly
  EXPECT_EQ(map.findPackage("Game"), first);
  EXPECT_EQ(map.findPackage("extra"), second);
  // Apart from the manager's name, package names compare exactly.
  EXPECT_EQ(map.findPackage("EXTRA"), nullptr);
  EXPECT_EQ(map.findLocator("none"), nullptr);
}

TEST(NyraMap, BundleContentsAndDigests) {
  NyraMap map(nullptr);
  addWin32Package(map, "pkg");
  NyraBundle* bundle = map.addBundle("b", "*", "", false);
  map.checkUniqueName(bundle, "b.zip");
  map.checkUniqueName(bundle, "c.zip");  // renaming frees the old file name
  // The resource "b.zip" can be added only because the bundle's file name moved on to "c.zip".
  map.addResource("b.zip", "*", "");
  NyraResource* resource = map.addResource("r.txt", "*", "");
  // setBundle appends the resource to the bundle's contents.
  resource->setBundle(bundle);
  ASSERT_EQ(bundle->contents.size(), 1u);
  EXPECT_EQ(bundle->contents[0], resource);
  resource->setDigest(NyraDigest::kMd5, "ABC");
  EXPECT_EQ(resource->digestText(), "ABC");
  // equals ignores the case of the digest text.
  EXPECT_TRUE(NyraDigest(1, "abc").equals(NyraDigest(1, "ABC")));
  resource->setDigest(2, "x");
  // After setDigest with kind 2, hasDigest reports false.
  EXPECT_FALSE(resource->hasDigest());
}

TEST(NyraMap, ResetVerifiesClearsEveryTarget) {
  NyraMap map(nullptr);
  addWin32Package(map, "pkg");
  NyraResource* resource = map.addResource("r", "*", "");
  NyraBundle* bundle = map.addBundle("b", "*", "", false);
  // A bundle passes as a NyraResource, so one loop sets targets on both kinds.
  for (NyraResource* entry : {resource, static_cast<NyraResource*>(bundle)}) {
    entry->setTarget(std::make_unique<NyraTarget>());
    entry->target()->setVerified(true, true);
  }
  // resetVerifies clears both flags on the target of every entry, bundles included.
  map.resetVerifies();
  for (NyraResource* entry : {resource, static_cast<NyraResource*>(bundle)}) {
    EXPECT_FALSE(entry->target()->verifiedInTarget());
    EXPECT_FALSE(entry->target()->verifiedInTransfer());
  }
}

}  // namespace
