#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/mytool.h"
#include "platform/posix/testing.h"

namespace {

class DefaultFont : public testing::Test {
 protected:
  void SetUp() override {
    plat::ResetSystemInfoStandIn();
    ResetDefaultFontCaches();
  }
  void TearDown() override {
    plat::ResetSystemInfoStandIn();
    ResetDefaultFontCaches();
  }
  plat::TSystemInfoStandIn& System() { return plat::SystemInfoStandIn(); }
};

TEST_F(DefaultFont, IsVistaOrLaterFollowsTheMajorVersion) {
  System().Version = {5, 1, 2600};
  EXPECT_FALSE(IsVistaOrLater());
  System().Version = {6, 0, 6000};
  EXPECT_TRUE(IsVistaOrLater());
  System().Version = {10, 0, 19045};
  EXPECT_TRUE(IsVistaOrLater());
  // The version still says 10 here, so a failing query counts as older than Vista whatever was
  // stored.
  System().VersionQueryFails = true;
  EXPECT_FALSE(IsVistaOrLater());
}

struct FontCase {
  const char* label;
  unsigned major;
  bool visualStyles;
  std::vector<std::u16string> fonts;
  std::u16string name;
  std::int32_t size;
};

TEST_F(DefaultFont, ChosenFromVersionStylesAndInstalledFonts) {
  // Version 6 with visual styles gives size 9, even when no font is installed; otherwise the size
  // is 8. The name falls back from Segoe UI, which needs the same two conditions, to Tahoma and
  // then to MS Sans Serif. The last row returns the usual spelling, not the one in the list.
  const FontCase cases[] = {
      {"modern with Segoe UI", 6, true, {u"Tahoma", u"Segoe UI"}, u"Segoe UI", 9},
      {"modern without Segoe UI", 6, true, {u"Tahoma"}, u"Tahoma", 9},
      {"modern, no fonts", 6, true, {}, u"MS Sans Serif", 9},
      {"no visual styles", 6, false, {u"Tahoma", u"Segoe UI"}, u"Tahoma", 8},
      {"XP", 5, true, {u"Tahoma", u"Segoe UI"}, u"Tahoma", 8},
      {"XP without Tahoma", 5, true, {u"Segoe UI"}, u"MS Sans Serif", 8},
      {"list ignores case", 6, true, {u"segoe ui"}, u"Segoe UI", 9},
  };
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Without this every later row would get the answer of the first.
    ResetDefaultFontCaches();
    System().Version.Major = c.major;
    System().VisualStyles = c.visualStyles;
    System().FontNames = c.fonts;
    EXPECT_EQ(DefaultFontName(), c.name);
    EXPECT_EQ(DefaultFontSize(), c.size);
  }
}

TEST_F(DefaultFont, FirstAnswerIsKeptUntilTheCachesAreReset) {
  EXPECT_EQ(DefaultFontName(), u"Segoe UI");
  EXPECT_EQ(DefaultFontSize(), 9);
  System().Version.Major = 5;
  System().FontNames.clear();
  EXPECT_EQ(DefaultFontName(), u"Segoe UI");
  EXPECT_EQ(DefaultFontSize(), 9);
  ResetDefaultFontCaches();
  EXPECT_EQ(DefaultFontName(), u"MS Sans Serif");
  EXPECT_EQ(DefaultFontSize(), 8);
}

}  // namespace
