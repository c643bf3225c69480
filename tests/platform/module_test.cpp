// Run-time library loading: the name mapping and the empty module. Loading a real
// library and looking up its symbols is exercised by the dial-up tests.
#include "platform/module.h"
#include "platform/posix/module_posix.h"
#include "platform/posix/testing.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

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

TEST(ModuleTest, MissingLibraryGivesAnEmptyModule) {
  const test_support::TempFolder empty("rz_module");
  plat::SetModuleSearchFolderForTests(empty.Path().u16string());
  plat::LoadedModule module = plat::LoadedModule::Load(u"RASAPI32.DLL");
  plat::SetModuleSearchFolderForTests(u"");

  EXPECT_FALSE(module.IsLoaded());
  EXPECT_EQ(module.Handle(), nullptr);
  EXPECT_EQ(module.Symbol("RasDialA"), nullptr);
  module.Reset();
  EXPECT_FALSE(module);
}

TEST(ModuleTest, UnknownLibraryOnTheDefaultSearchIsNotLoaded) {
  EXPECT_FALSE(plat::LoadedModule::Load(u"NO_SUCH_LIBRARY_RZ.DLL"));
}

}  // namespace
