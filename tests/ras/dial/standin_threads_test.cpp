// The stand-in's connection list under concurrent dials and hang-ups from several
// threads (each change under the file's lock); also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "platform/module.h"
#include "platform/posix/module_posix.h"
#include "ras/rasapi.h"
#include "tests/ras/standin_fixture.h"

namespace {

constexpr int kThreads = 4;
constexpr int kDialsPerThread = 10;

class StandinThreadsTest : public rastest::StandinFixture {};

// Runs in two phases with a join between them: first all dials, then all hang-ups, so the full
// list of 4 * 10 = 40 connections can be checked while nothing changes it.
TEST_F(StandinThreadsTest, ConcurrentDialsGetDistinctHandlesAndIntactLines) {
  WritePhoneBook("[Office]\nStepMs = 0\n");
  // The copy must be in place under the platform's file name before Load looks for it.
  std::filesystem::copy_file(RZ_STANDIN_FULL,
                             folder() / plat::PosixModuleFileName(u"RASAPI32.DLL"));
  auto library = plat::LoadedModule::Load(u"RASAPI32.DLL");
  ASSERT_TRUE(library);
  auto dial = library->Function<RasDialA_t>("RasDialA");
  auto hangUp = library->Function<RasHangUpA_t>("RasHangUpA");

  // The outer vector gets its full size before any thread starts and each thread appends only to
  // its own element, so the handles need no lock.
  std::vector<std::vector<HRASCONN>> handles(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kDialsPerThread; ++i) {
        RASDIALPARAMSA params{};
        params.dwSize = kRasDialParamsSize;
        std::strcpy(params.szEntryName, "Office");
        HRASCONN connection = nullptr;
        // A failed dial is not reported here; it shows below as fewer than 40 handles.
        if (dial(nullptr, nullptr, &params, 0, nullptr, &connection) == RAS_SUCCESS) {
          handles[t].push_back(connection);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  // The set drops duplicates, so two dials given the same handle leave at most 39.
  std::set<HRASCONN> distinct;
  for (const auto& list : handles) distinct.insert(list.begin(), list.end());
  EXPECT_EQ(distinct.size(), std::size_t{kThreads * kDialsPerThread});
  std::string lines = ReadConnections();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), kThreads * kDialsPerThread);

  // The joined thread objects must go first, since joining one of them again would throw.
  threads.clear();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (HRASCONN connection : handles[t]) EXPECT_EQ(hangUp(connection), RAS_SUCCESS);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ReadConnections(), "");
}

}  // namespace
