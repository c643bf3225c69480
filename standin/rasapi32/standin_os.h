// The few services of the stand-in library that differ between POSIX and Windows: where
// its files lie, a file shared by processes under a lock, and the dial threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

// The folder holding rasphone.pbk and rasconn.txt: RASAPI32_DIR when set and not empty,
// else the folder the library file itself lies in.
std::filesystem::path DataFolder();

// A file opened for reading and writing under an exclusive lock that other processes
// (and other threads) respect; the lock and the handle are released on destruction.
class LockedFile {
 public:
  enum class Status { kOpened, kMissing, kFailed };

  // Opens the file, creating it when asked, and waits for the lock.
  static LockedFile Open(const std::filesystem::path& path, bool create);
  // Opens the file for reading only, without a lock: for a file no process of ours
  // changes (the phone book).
  static LockedFile OpenForReading(const std::filesystem::path& path);

  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&&) = delete;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();

  Status status() const { return status_; }
  // The whole content; empty when it cannot be read.
  std::optional<std::string> ReadAll();
  // Writes the bytes at the end of the file.
  bool Append(std::string_view bytes);
  // Replaces the whole content.
  bool Replace(std::string_view bytes);

 private:
  LockedFile(Status status, std::intptr_t handle) : status_(status), handle_(handle) {}
  bool WriteAt(std::uint64_t offset, std::string_view bytes);
  Status status_;
  std::intptr_t handle_;
};

// Runs a dial on a thread of its own. The library is never unmapped under a running dial
// thread: on Windows the thread holds a reference to the library until it ends; on POSIX
// the library's unload stops and joins its dial threads.
// False when no thread could be started.
bool StartDialThread(std::function<void()> work);

// Pauses a dial thread between two notifications; false when the library is being
// unloaded and the dial must end at once without reporting anything more.
bool PauseDial(std::uint32_t milliseconds);

// Sleeps in one call, as a library that does not retry an interrupted call: false when a
// signal cut the sleep short (POSIX: EINTR; Windows' Sleep is never cut short).
bool SleepWithoutRetry(std::uint32_t milliseconds);

}  // namespace standin
