// The command line carries the dial's password. Rebuilt from the arguments, it never
// leaves a copy of the password in memory given back (no buffer that held it grows and is
// freed unwiped); the program's working line is wiped whole, its storage and not only
// its length, when the unit ends. The test replaces the global allocation functions, so
// that every block given back is looked at first, and is linked with
// --wrap=explicit_bzero, so that each wipe is seen with the place it overwrites.
#include <malloc.h>
#include <string.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "app/main.h"
#include "app/program.h"
#include "common/mytool.h"
#include "platform/memory.h"
#include "platform/process.h"
#if defined(RAVIRIZ_STANDIN_DIR)
#include <stdlib.h>

#include "platform/module.h"
#include "platform/posix/testing.h"
#include "platform/text.h"
#include "ras/dialup.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"
#endif

extern "C" void __real_explicit_bzero(void* data, std::size_t size);

namespace {

constexpr char kPassword[] = "Wipe-Me 93!q";
constexpr char16_t kWidePassword[] = u"Wipe-Me 93!q";

// Set while a test looks at the blocks given back; the checks allocate nothing.
bool Watching = false;
int BlocksFreedHoldingThePassword = 0;
struct Region {
  const void* data;
  std::size_t size;
};
std::vector<Region>* WipedRegions = nullptr;

bool HoldsThePassword(const void* data, std::size_t size) {
  return ::memmem(data, size, kPassword, sizeof kPassword - 1) != nullptr ||
         ::memmem(data, size, kWidePassword, sizeof kWidePassword - sizeof(char16_t)) != nullptr;
}

void Inspect(void* block) {
  if (Watching && block != nullptr && HoldsThePassword(block, ::malloc_usable_size(block))) {
    ++BlocksFreedHoldingThePassword;
  }
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
  Inspect(block);
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  Inspect(block);
  std::free(block);
}

extern "C" void __wrap_explicit_bzero(void* data, std::size_t size) {
  if (Watching && WipedRegions != nullptr) {
    WipedRegions->push_back({data, size});
  }
  __real_explicit_bzero(data, size);
}

namespace {

class WipedCommandLineTest : public testing::Test {
 protected:
  void SetUp() override {
    BlocksFreedHoldingThePassword = 0;
    wiped_.reserve(64);  // no allocation while the wipes are recorded
    WipedRegions = &wiped_;
  }
  void TearDown() override {
    Watching = false;
    WipedRegions = nullptr;
  }

  // Whether one wipe overwrote all the bytes from `data` on.
  bool Wiped(const void* data, std::size_t size) const {
    for (const Region& region : wiped_) {
      if (region.data == data && region.size >= size) return true;
    }
    return false;
  }

  std::vector<Region> wiped_;
};

TEST_F(WipedCommandLineTest, TheLineRebuiltFromTheArgumentsLeavesNoCopyInFreedMemory) {
  // The password comes first, so that a line that grew afterwards would give back a
  // buffer holding it. The arguments after it are long (a line that grows by doubling
  // would grow), or most of them values put in quotes, the most each argument adds to
  // the line, so that a reserve a byte short per argument would make it grow.
  const std::string longName(300, 'n');
  const std::string longPath(600, 'p');
  struct Case {
    const char* label;
    std::vector<const char*> argv;
  };
  const Case cases[] = {
      {"long values",
       {"prog", "/DIALUP", "/PASS", kPassword, "/USER", "alice", "/NAME", longName.c_str(),
        "/INIFILE", longPath.c_str()}},
      {"mostly quoted values",
       {"prog", "/PASS", kPassword, "/USER", "a b", "/NAME", "c d", "/INIFILE", "\"e f\"", "g h",
        "i j", "k l", "m n", "o p", "q r", "s t", "u v", "w x", "y z"}},
      {"quoted values only",
       {"prog", "/PASS", kPassword, "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l",
        "m",    "n",     "o",       "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BlocksFreedHoldingThePassword = 0;
    Watching = true;
    {
      plat::CaptureArguments(static_cast<int>(c.argv.size()), c.argv.data());
      SetProcessCommandLineFromArguments();
      std::u16string line = plat::ProcessCommandLine();
      ASSERT_NE(line.find(kWidePassword), std::u16string::npos);  // the line really held it
      plat::SecureWipe(line);
      plat::WipeProcessCommandLine();
    }
    Watching = false;
    EXPECT_EQ(BlocksFreedHoldingThePassword, 0);
  }
}

TEST_F(WipedCommandLineTest, TheWorkingLineIsWipedWholeAtTheEnd) {
  // The password stands last: cut out, it stays behind the line's end, in its storage.
  std::u16string line =
      u"\"prog\" /DIALUP /INIFILE \"r.ini\" /PASS \"" + std::u16string(kWidePassword) + u"\"";
  const void* storage = line.data();
  std::size_t storageBytes = 0;
  {
    TRunContext run(std::move(line), u"prog");
    ASSERT_EQ(run.CommandLine->data(), storage);  // the run took the line, not a copy
    plat::Wiped<std::u16string> password;
    ExtractSwitchValue(*run.CommandLine, u"/PASS", *password, run.ProgramPath);
    ASSERT_EQ(*password, kWidePassword);
    ASSERT_EQ(run.CommandLine->find(kWidePassword), std::u16string::npos);
    storageBytes = (run.CommandLine->capacity() + 1) * sizeof(char16_t);
    ASSERT_TRUE(HoldsThePassword(storage, storageBytes)) << "behind the line's end";
    Watching = true;
  }  // the run ends
  Watching = false;
  EXPECT_TRUE(Wiped(storage, storageBytes - sizeof(char16_t)));  // all but the terminator
  EXPECT_EQ(BlocksFreedHoldingThePassword, 0);
}

#if defined(RAVIRIZ_STANDIN_DIR)
// The dial takes the password from the line into copies of its own (UTF-16, then the
// ANSI record): none of them is given back unwiped, whether the dial connects or not.
TEST_F(WipedCommandLineTest, TheDialLeavesNoCopyOfThePasswordInFreedMemory) {
  const test_support::TempFolder temp("raviriz-wiped-dial");
  test_support::WriteFile(temp.Path() / "rasphone.pbk",
                          "[Office]\nStepMs=1\n[Broken]\nDial=error 678\nStepMs=1\n");
  ::setenv("RASAPI32_DIR", temp.Path().c_str(), 1);
  plat::SetModuleSearchFolderForTests(plat::Utf8ToUtf16(RAVIRIZ_STANDIN_DIR));
  framework::InitializeForms();
  InitializeMytool();
  framework::Application->CreateForm(Form1);  // binds the library
  ASSERT_TRUE(RasApiLoaded());
  for (const char16_t* entry : {u"Office", u"Broken"}) {
    SCOPED_TRACE(plat::Utf16ToUtf8(entry));
    BlocksFreedHoldingThePassword = 0;
    HangUpAll();
    {
      TRunContext run(u"\"prog\" /DIALUP /NAME \"" + std::u16string(entry) +
                          u"\" /USER \"alice\" /PASS \"" + kWidePassword + u"\"",
                      u"prog");
      run.ResultFilePath = plat::Utf8ToUtf16((temp.Path() / "r.ini").string());
      Watching = true;
      Form1->RunDialUp(run);
    }  // the run ends
    Watching = false;
    EXPECT_EQ(BlocksFreedHoldingThePassword, 0);
  }
  HangUpAll();
  framework::Application->DestroyComponents();
  FinalizeMytool();
  framework::FinalizeForms();
  plat::SetModuleSearchFolderForTests(u"");
  ::unsetenv("RASAPI32_DIR");
}
#endif

}  // namespace
