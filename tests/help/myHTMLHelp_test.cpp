#include "help/myHTMLHelp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/forms.h"
#include "platform/posix/testing.h"
#include "standin/hhctrl/hhctrl_record.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A copy of one recorded call that stays valid after the library is unloaded. The optional keeps a
// null file pointer apart from an empty name.
struct RecordedCall {
  void* owner;
  std::optional<std::u16string> file;
  std::uint32_t command;
  std::uintptr_t data;
  friend bool operator==(const RecordedCall&, const RecordedCall&) = default;
};

// Found by GoogleTest when a comparison fails; it tells whether a file was passed, but not which.
void PrintTo(const RecordedCall& call, std::ostream* os) {
  *os << "{owner " << call.owner << ", " << (call.file ? "file" : "no file") << ", command "
      << call.command << ", data " << call.data << "}";
}

constexpr char16_t kHelpFile[] = u"C:\\help\\raviriz.chm";

// A folder of its own that the module loader searches instead of the program's folder;
// it holds the stand-in build a test puts there, or nothing.
class HelpRouting : public testing::Test {
 protected:
  void SetUp() override {
    // Must be set before any request, since the library is looked up at the first one. The forms
    // come before the help unit because that unit installs its handler on Application.
    plat::SetModuleSearchFolderForTests(folder_.u16string());
    framework::InitializeForms();
    framework::Application->HelpFile = kHelpFile;
    InitializeMyHTMLHelp();
  }

  void TearDown() override {
    // Runs while Application still exists, because it removes the handler from it.
    FinalizeMyHTMLHelp();
    framework::FinalizeForms();
    plat::SetModuleSearchFolderForTests(u"");
  }

  void InstallLibrary(const char* build) {
    // Copied under the name the loader looks for, whichever build is chosen.
    fs::copy_file(build, folder_ / "libhhctrl.so", fs::copy_options::overwrite_existing);
  }

  // The calls the loaded stand-in recorded, read through the router's own module.
  std::vector<RecordedCall> Calls() {
    std::vector<RecordedCall> calls;
    // Looking the functions up in the router's own binding ensures that the record belongs to the
    // very copy the router called.
    const auto count =
        HtmlHelpBinding.library.Function<TStandInHelpCallCount>(kStandInHelpCallCount);
    const auto at = HtmlHelpBinding.library.Function<TStandInHelpCallAt>(kStandInHelpCallAt);
    // No library, or one without these functions, reads as no calls.
    if (!count || !at) return calls;
    for (std::size_t i = 0; i < count(); ++i) {
      const TStandInHelpCall* call = at(i);
      calls.push_back({call->Owner,
                       call->File ? std::optional<std::u16string>(call->File) : std::nullopt,
                       call->Command, call->Data});
    }
    return calls;
  }

  const test_support::TempFolder temp_{"rz_help"};
  // Declared after temp_ because it is initialised from it, and members are initialised in
  // declaration order.
  const fs::path folder_ = temp_.Path();
};

// The command and data go into the router; withFile and the last two fields are what HtmlHelpW
// should receive.
struct RouteCase {
  const char* label;
  std::uint16_t command;
  std::intptr_t data;
  bool withFile;
  std::uint32_t htmlHelpCommand;
  std::uintptr_t htmlHelpData;
};

// Context and keyword data pass through unchanged. Quit drops both its data, 99 in this case, and
// the file name. The framework keyword and unknown commands open the default topic with data 0, so
// their 0x1234 or 7 is lost.
TEST_F(HelpRouting, EachCommandIsForwardedToHtmlHelp) {
  InstallLibrary(RZ_STANDIN_HHCTRL);
  const RouteCase cases[] = {
      {"context", HELP_CONTEXT, 42, true, HH_HELP_CONTEXT, 42},
      {"context popup", HELP_CONTEXTPOPUP, 42, true, HH_HELP_CONTEXT, 42},
      {"quit", HELP_QUIT, 99, false, HH_CLOSE_ALL, 0},
      {"keyword", HELP_KEY, 0x1234, true, HH_DISPLAY_INDEX, 0x1234},
      {"framework keyword", HELP_COMMAND, 0x1234, true, HH_DISPLAY_TOPIC, 0},
      {"other", 0x0105, 7, true, HH_DISPLAY_TOPIC, 0},
      {"zero", 0, 7, true, HH_DISPLAY_TOPIC, 0},
  };
  std::size_t expectedCount = 0;
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Reset for each case, so that false afterwards proves this request cleared it.
    bool callHelp = true;
    EXPECT_TRUE(HelpRouter->HandleHelp(c.command, c.data, callHelp));
    EXPECT_FALSE(callHelp);
    const std::vector<RecordedCall> calls = Calls();
    // The record accumulates over the cases, so each request must add exactly one call. Stopping
    // here on a mismatch also keeps back() from being used on an empty list.
    ASSERT_EQ(calls.size(), ++expectedCount);
    const RecordedCall expected{
        nullptr, c.withFile ? std::optional<std::u16string>(kHelpFile) : std::nullopt,
        c.htmlHelpCommand, c.htmlHelpData};
    EXPECT_EQ(calls.back(), expected);
  }
}

TEST_F(HelpRouting, AnEmptyHelpFileNameIsPassedAsAnEmptyString) {
  InstallLibrary(RZ_STANDIN_HHCTRL);
  framework::Application->HelpFile.clear();
  bool callHelp = true;
  EXPECT_TRUE(HelpRouter->HandleHelp(HELP_CONTEXT, 5, callHelp));
  ASSERT_EQ(Calls().size(), 1u);
  // An optional holding an empty string differs from nullopt, so a null pointer would fail this
  // check.
  EXPECT_EQ(Calls()[0].file, std::optional<std::u16string>(u""));
}

TEST_F(HelpRouting, TheApplicationsHelpCommandsReachTheRouter) {
  InstallLibrary(RZ_STANDIN_HHCTRL);
  // Enters through Application, which reaches the router by way of OnHelp, instead of calling
  // HandleHelp directly.
  EXPECT_TRUE(framework::Application->HelpCommand(HELP_CONTEXT, 17));
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].command, HH_HELP_CONTEXT);
  EXPECT_EQ(Calls()[0].data, 17u);
}

TEST_F(HelpRouting, TheLibraryIsLoadedAtTheFirstRequestOnly) {
  InstallLibrary(RZ_STANDIN_HHCTRL);
  EXPECT_FALSE(HtmlHelpBinding.library.IsLoaded());
  EXPECT_FALSE(HtmlHelpBinding.htmlHelpW);
  EXPECT_TRUE(LoadHtmlHelp());
  const void* handle = HtmlHelpBinding.library.Handle();
  EXPECT_TRUE(HtmlHelpBinding.htmlHelpW);
  // A second load succeeds without loading again, as the unchanged handle shows.
  EXPECT_TRUE(LoadHtmlHelp());
  EXPECT_EQ(HtmlHelpBinding.library.Handle(), handle);
}

// A failed load is not remembered. The flag stays true each time, and once the file is there the
// same router handles the next request.
TEST_F(HelpRouting, WithoutTheLibraryEveryRequestIsUnhandledAndRetriesTheLoad) {
  for (std::uint16_t command : {HELP_CONTEXT, HELP_QUIT, HELP_KEY, HELP_COMMAND}) {
    bool callHelp = true;
    EXPECT_FALSE(HelpRouter->HandleHelp(command, 1, callHelp));
    EXPECT_TRUE(callHelp);
    EXPECT_FALSE(HtmlHelpBinding.library.IsLoaded());
  }
  EXPECT_FALSE(framework::Application->HelpCommand(HELP_CONTEXT, 1));
  // The library appears: the next request loads it.
  InstallLibrary(RZ_STANDIN_HHCTRL);
  bool callHelp = true;
  EXPECT_TRUE(HelpRouter->HandleHelp(HELP_CONTEXT, 3, callHelp));
  EXPECT_FALSE(callHelp);
  EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(HelpRouting, ALibraryWithoutHtmlHelpWIsUnhandled) {
  InstallLibrary(RZ_STANDIN_HHCTRL_WITHOUT_ENTRY);
  bool callHelp = true;
  EXPECT_FALSE(HelpRouter->HandleHelp(HELP_CONTEXT, 1, callHelp));
  EXPECT_TRUE(callHelp);
  EXPECT_FALSE(HtmlHelpBinding.htmlHelpW);
  // The load itself worked and the module stays loaded; what makes the request unhandled is the
  // missing function, not a missing file.
  EXPECT_TRUE(HtmlHelpBinding.library.IsLoaded());
  EXPECT_TRUE(Calls().empty());
}

TEST_F(HelpRouting, FinalisationRemovesTheHandlerAndUnloadsTheLibrary) {
  InstallLibrary(RZ_STANDIN_HHCTRL);
  EXPECT_TRUE(static_cast<bool>(framework::Application->OnHelp));
  bool callHelp = true;
  // Gets the library loaded, so that the unload checked below has something to undo.
  ASSERT_TRUE(HelpRouter->HandleHelp(HELP_CONTEXT, 1, callHelp));

  FinalizeMyHTMLHelp();
  EXPECT_FALSE(static_cast<bool>(framework::Application->OnHelp));
  EXPECT_EQ(HelpRouter, nullptr);
  EXPECT_FALSE(HtmlHelpBinding.library.IsLoaded());
  EXPECT_FALSE(HtmlHelpBinding.htmlHelpW);
  EXPECT_FALSE(framework::Application->HelpCommand(HELP_CONTEXT, 1));

  // Installed again, the library starts afresh: its record of the earlier call went
  // with the unload.
  InitializeMyHTMLHelp();
  ASSERT_TRUE(HelpRouter->HandleHelp(HELP_CONTEXT, 2, callHelp));
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].data, 2u);
}

}  // namespace
