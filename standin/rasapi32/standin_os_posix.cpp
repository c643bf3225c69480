/*
 * Does the library's file and thread work through POSIX calls. File access starts in one of the
 * two open functions, which hand back a LockedFile owning a descriptor; its reads and writes then
 * pass explicit offsets, so no call depends on where an earlier one left the file position. Dials
 * run on threads listed in one global DialThreads object, whose mutex guards both that list and
 * the flag that cuts pauses short at unload.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "standin/rasapi32/standin_os.h"

namespace standin {
namespace {

constexpr std::intptr_t kNoHandle = -1;
constexpr mode_t kNewFileMode = 0644;

// The library's dial threads. Its destructor runs when the library is unloaded (dlclose)
// or the process ends: it wakes the threads from their pauses and joins them, so no
// thread is left running in unmapped code.
class DialThreads {
 public:
  void Start(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    // Threads that have ended are joined here, before a new one is added, so the list does not
    // grow with each dial.
    ReapFinished();
    // The mutex is held until slot.thread is assigned, so even a very short dial cannot mark its
    // slot finished before ReapFinished would find a thread there to join.
    auto& slot = threads_.emplace_back();
    slot.thread = std::thread([this, &slot, work = std::move(work)] {
      work();
      std::lock_guard lock(mutex_);
      slot.finished = true;
    });
  }

  bool Pause(std::uint32_t milliseconds) {
    std::unique_lock lock(mutex_);
    // wait_for returns the flag's value: a pause of 500 ms that runs out gives false, hence true
    // here. If unloading_ is already set, the result is false without any wait. The mutex is free
    // while waiting, so other dials can start, pause and finish.
    return !wake_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return unloading_; });
  }

  ~DialThreads() {
    {
      // Setting the flag under the mutex keeps a thread that has just tested it from missing the
      // wake-up. The lock must end before the joins, because a finishing thread takes it to mark
      // its slot.
      std::lock_guard lock(mutex_);
      unloading_ = true;
    }
    wake_.notify_all();
    for (auto& slot : threads_) slot.thread.join();
  }

 private:
  struct Slot {
    std::thread thread;
    bool finished = false;
  };

  void ReapFinished() {  // caller holds mutex_
    for (auto it = threads_.begin(); it != threads_.end();) {
      if (!it->finished) {
        ++it;
        continue;
      }
      // Joining with the mutex held cannot deadlock: a thread sets finished in its last locked
      // section and does not need the mutex again.
      it->thread.join();
      it = threads_.erase(it);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool unloading_ = false;
  std::list<Slot> threads_;  // a list: a running thread holds a reference to its slot
};

DialThreads dialThreads;

std::filesystem::path LibraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || !info.dli_fname) return {};
  // The loader may report a relative name, which is resolved against the current directory.
  return std::filesystem::absolute(info.dli_fname).parent_path();
}

}  // namespace

std::filesystem::path DataFolder() {
  const char* folder = std::getenv("RASAPI32_DIR");
  if (folder && *folder) return folder;
  return LibraryFolder();
}

LockedFile LockedFile::Open(const std::filesystem::path& path, bool create) {
  int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
  int fd = open(path.c_str(), flags, kNewFileMode);
  if (fd < 0) return LockedFile(errno == ENOENT ? Status::kMissing : Status::kFailed, kNoHandle);
  LockedFile file(Status::kOpened, fd);
  while (flock(fd, LOCK_EX) != 0) {
    // A signal only restarts the wait. On any other error, leaving the function destroys file,
    // which closes the descriptor.
    if (errno != EINTR) return LockedFile(Status::kFailed, kNoHandle);
  }
  return file;
}

LockedFile LockedFile::OpenForReading(const std::filesystem::path& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LockedFile(errno == ENOENT ? Status::kMissing : Status::kFailed, kNoHandle);
  return LockedFile(Status::kOpened, fd);
}

LockedFile::LockedFile(LockedFile&& other) noexcept
    : status_(other.status_), handle_(std::exchange(other.handle_, kNoHandle)) {}

LockedFile::~LockedFile() {
  if (handle_ != kNoHandle) close(static_cast<int>(handle_));  // also drops the lock
}

// An empty file gives an empty string, while a failed read gives no value at all, even if earlier
// chunks were read.
std::optional<std::string> LockedFile::ReadAll() {
  if (handle_ == kNoHandle) return {};
  std::string content;
  char chunk[4096];
  for (off_t offset = 0;;) {
    ssize_t got = pread(static_cast<int>(handle_), chunk, sizeof chunk, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {};
    if (got == 0) return content;
    content.append(chunk, static_cast<std::size_t>(got));
    offset += got;
  }
}

// pwrite may take only part of the bytes: if 6 of 10 go in at offset 100, the other 4 follow at
// 106. Empty input succeeds without a write.
bool LockedFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written =
        pwrite(static_cast<int>(handle_), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

bool LockedFile::Append(std::string_view bytes) {
  if (handle_ == kNoHandle) return false;
  off_t end = lseek(static_cast<int>(handle_), 0, SEEK_END);
  return end >= 0 && WriteAt(static_cast<std::uint64_t>(end), bytes);
}

bool LockedFile::Replace(std::string_view bytes) {
  if (handle_ == kNoHandle) return false;
  // Cutting the file to nothing first keeps the tail of longer old content from surviving behind
  // shorter new content.
  return ftruncate(static_cast<int>(handle_), 0) == 0 && WriteAt(0, bytes);
}

bool StartDialThread(std::function<void()> work) {
  try {
    dialThreads.Start(std::move(work));
    return true;
  } catch (const std::system_error&) {  // no thread to be had
    return false;
  }
}

bool PauseDial(std::uint32_t milliseconds) {
  return dialThreads.Pause(milliseconds);
}

bool SleepWithoutRetry(std::uint32_t milliseconds) {
  // 2500 ms becomes 2 s and 500000000 ns; the nanosecond part must stay below one second.
  const timespec pause{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000};
  return ::nanosleep(&pause, nullptr) == 0;
}

}  // namespace standin
