/*
 * Feeds whole settings texts to ParseCrashReportSettings and compares the resulting fields with a
 * table row. A row states the expected value of all three fields, so a row about one key also
 * checks that the other two keep their defaults: enabled, an empty folder and 60 seconds. The
 * parser gets the text directly, so no settings file is involved.
 */
#include "app/crash_report_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SettingsCase {
  const char* name;
  // A std::string and not a C string, because the last row holds a zero byte: its explicit length
  // of 5 keeps all five bytes, where a plain literal would end before its first character.
  std::string text;
  bool enabled;
  std::u16string reportFolder;
  std::uint32_t freezeTimeoutSeconds;
};

TEST(CrashReportSettingsTest, ReadsEachSettingAndKeepsTheDefaultForWhatIsUnusable) {
  // 4294967301 is 2^32 + 5, so a parser that wrapped to 32 bits would accept it as 5 seconds
  // instead of keeping 60.
  const SettingsCase cases[] = {
      {"empty text: the defaults", "", true, u"", 60},
      {"all three", "Enabled=0\nReportFolder=/var/reports\nFreezeTimeout=5\n", false,
       u"/var/reports", 5},
      {"CR LF, blanks, key case, byte-order mark",
       "\xEF\xBB\xBF enabled = 0 \r\n  REPORTFOLDER =  C:\\Reports \r\nfreezetimeout= 120\r\n",
       false, u"C:\\Reports", 120},
      {"comments are skipped", "; Enabled=0\n# FreezeTimeout=5\n", true, u"", 60},
      {"a folder in UTF-8", "ReportFolder=/tmp/Caf\xC3\xA9\n", true, u"/tmp/Caf\u00E9", 60},
      {"Enabled takes 1 and 0 only", "Enabled=no\n", true, u"", 60},
      {"timeout of zero", "FreezeTimeout=0\n", true, u"", 60},
      {"timeout above a day", "FreezeTimeout=86401\n", true, u"", 60},
      {"timeout of a day", "FreezeTimeout=86400\n", true, u"", 86400},
      {"timeout with a unit", "FreezeTimeout=5s\n", true, u"", 60},
      {"negative timeout", "FreezeTimeout=-5\n", true, u"", 60},
      {"timeout beyond 32 bits", "FreezeTimeout=4294967301\n", true, u"", 60},
      {"lines without '=' and unknown keys", "garbage\nColour=red\n=1\nEnabled=0", false, u"", 60},
      {"the last line wins", "FreezeTimeout=5\nFreezeTimeout=7\n", true, u"", 7},
      {"binary junk", std::string("\x00\xFF=\x01\n", 5), true, u"", 60},
  };
  for (const SettingsCase& c : cases) {
    const CrashReportSettings settings = ParseCrashReportSettings(c.text);
    EXPECT_EQ(settings.enabled, c.enabled) << c.name;
    EXPECT_EQ(settings.reportFolder, c.reportFolder) << c.name;
    EXPECT_EQ(settings.freezeTimeoutSeconds, c.freezeTimeoutSeconds) << c.name;
  }
}

}  // namespace
