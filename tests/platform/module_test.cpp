// Run-time library loading: the name mapping, why a load fails and the empty module.
// Loading a real library and looking up its symbols is exercised by the dial-up tests.
#include "platform/module.h"
#include "platform/posix/module_posix.h"
#include "platform/posix/testing.h"
#include "tests/support/failures.h"
#include "tests/support/files.h"
#include "tests/support/printers.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using plat::FailureKind;
using test_support::KindOf;

// The expected names drop the folder up to the last backslash, put the rest in lower case and
// replace the Windows ending with .so behind a lib prefix. Only the last ending goes, so
// some.dotted.name.dll keeps its inner dots, and a name without an ending, like plain, is wrapped
// all the same.
TEST(ModuleTest, WindowsNamesMapToSharedObjectNames) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"RASAPI32.DLL", "librasapi32.so"},
      {u"HHCTRL.OCX", "libhhctrl.so"},
      {u"RasApi32.Dll", "librasapi32.so"},
      {u"plain", "libplain.so"},
      {u"C:\\Windows\\System32\\RASAPI32.DLL", "librasapi32.so"},
      {u"some.dotted.name.dll", "libsome.dotted.name.so"},
  };
  for (const auto& [windowsName, posixName] : cases) {
    EXPECT_EQ(plat::PosixModuleFileName(windowsName), posixName);
  }
}

TEST(ModuleTest, ALoadThatFailsSaysWhy) {
  struct Case {
    const char* what;
    const char* content;  // of librasapi32.so in the search folder; null: none there
    FailureKind kind;
  };
  const Case cases[] = {
      {"no such library", nullptr, FailureKind::kNotFound},
      {"not a library", "not an ELF file", FailureKind::kOther},
  };
  for (const Case& c : cases) {
    // A new folder for each row, so a file written for one case cannot be found by another.
    const test_support::TempFolder folder("rz_module");
    // With a null content the folder stays empty and the load finds nothing. With text in it the
    // file is found but cannot be loaded, which has to be told apart as kOther.
    if (c.content) test_support::WriteFile(folder.Path() / "librasapi32.so", c.content);
    plat::SetModuleSearchFolderForTests(folder.Path().u16string());
    const plat::Result<plat::LoadedModule> module = plat::LoadedModule::Load(u"RASAPI32.DLL");
    // The search folder outlasts the load, so it is given up at once; the next test counts on the
    // default search.
    plat::SetModuleSearchFolderForTests(u"");
    EXPECT_EQ(KindOf(module), c.kind) << c.what;
  }
}

TEST(ModuleTest, UnknownLibraryOnTheDefaultSearchIsNotFound) {
  EXPECT_EQ(KindOf(plat::LoadedModule::Load(u"NO_SUCH_LIBRARY_RZ.DLL")), FailureKind::kNotFound);
}

TEST(ModuleTest, AnEmptyModuleHoldsNothing) {
  plat::LoadedModule module;
  EXPECT_FALSE(module.IsLoaded());
  EXPECT_EQ(module.Handle(), nullptr);
  EXPECT_EQ(module.Symbol("RasDialA"), nullptr);
  // Resetting a module that holds nothing is allowed and leaves it empty.
  module.Reset();
  EXPECT_FALSE(module);
}

}  // namespace
