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
  // buffer holding it; the arguments after it are long enough to make it grow.
  const std::string longName(300, 'n');
  const std::string longPath(600, 'p');
  const char* argv[] = {"prog",  "/DIALUP", "/PASS",          kPassword,  "/USER",
                        "alice", "/NAME",   longName.c_str(), "/INIFILE", longPath.c_str()};
  Watching = true;
  {
    plat::CaptureArguments(std::size(argv), argv);
    SetProcessCommandLineFromArguments();
    std::u16string line = plat::ProcessCommandLine();
    ASSERT_NE(line.find(kWidePassword), std::u16string::npos);  // the line really held it
    plat::SecureWipe(line);
    plat::WipeProcessCommandLine();
  }
  Watching = false;
  EXPECT_EQ(BlocksFreedHoldingThePassword, 0);
}

TEST_F(WipedCommandLineTest, TheWorkingLineIsWipedWholeAtTheEnd) {
  // The password stands last: cut out, it stays behind the line's end, in its storage.
  CommandLine =
      u"\"prog\" /DIALUP /INIFILE \"r.ini\" /PASS \"" + std::u16string(kWidePassword) + u"\"";
  plat::Wiped<std::u16string> password;
  ExtractSwitchValue(CommandLine, u"/PASS", *password);
  ASSERT_EQ(*password, kWidePassword);
  ASSERT_EQ(CommandLine.find(kWidePassword), std::u16string::npos);
  const void* storage = CommandLine.data();
  const std::size_t storageBytes = (CommandLine.capacity() + 1) * sizeof(char16_t);
  ASSERT_TRUE(HoldsThePassword(storage, storageBytes)) << "behind the line's end";
  Watching = true;
  FinalizeMain();
  Watching = false;
  EXPECT_TRUE(Wiped(storage, storageBytes - sizeof(char16_t)));  // all but the terminator
  EXPECT_FALSE(HoldsThePassword(storage, storageBytes));
  EXPECT_TRUE(CommandLine.empty());
}

}  // namespace
