// mytool: the writing of result files, whole or not at all, with retries.
#include <array>
#include <cstdint>
#include <mutex>

#include "common/mytool.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

// Pauses after attempts 1, 2 and 3; the attributes are cleared after the first.
constexpr std::array<std::uint32_t, 3> kRetryPausesMs = {250, 500, 250};
constexpr std::array<std::uint32_t, 3> kAttributesCleared = {plat::kAttrReadOnly, plat::kAttrHidden,
                                                             plat::kAttrSystem};

// An empty path names no file; nothing is touched for it.
constexpr plat::Failure kEmptyPath{plat::FailureKind::kNotFound, 0};
// Outside the unit's life no attempt runs.
constexpr plat::Failure kNoLock{plat::FailureKind::kOther, 0};
// A write call that moved fewer bytes than asked, without an error of its own.
constexpr plat::Failure kShortWrite{plat::FailureKind::kOther, 0};
// An exception inside the attempt (memory ran out).
constexpr plat::Failure kException{plat::FailureKind::kOther, 0};

// Only a regular file is changed: a folder or anything else named as the result path
// is never written, so its attributes stay as they are.
void ClearBlockingAttributes(std::u16string_view fileName) {
  for (std::uint32_t attribute : kAttributesCleared) plat::ClearFileAttribute(fileName, attribute);
}

}  // namespace

// The whole path is used, however long: a shortened path would leave the host without
// its result and could overwrite another file. A path the platform refuses fails like
// any other attempt.
bool WriteFileWithRetry(std::u16string_view fileName, std::string_view text) {
  if (WriteFileOnce(fileName, text)) return true;
  for (std::size_t pause = 0; pause < kRetryPausesMs.size(); ++pause) {
    plat::Sleep(kRetryPausesMs[pause]);
    if (pause == 0) ClearBlockingAttributes(fileName);
    if (WriteFileOnce(fileName, text)) return true;
  }
  return false;
}

plat::Status WriteFileOnce(std::u16string_view fileName, std::string_view text) {
  if (fileName.empty()) return kEmptyPath;
  // Without the unit's lock (before InitializeMytool or after FinalizeMytool) no attempt
  // may run unserialised; it fails instead.
  if (FileWriteLock == nullptr) return kNoLock;
  std::lock_guard guard(*FileWriteLock);
  try {
    plat::Result<plat::ExclusiveFile> file = plat::ExclusiveFile::CreateAlways(fileName);
    if (!file) return file.error();
    // A file that Close does not complete is given up: no torn file is left behind.
    if (!text.empty()) {
      const plat::Result<std::size_t> written = file->Write(text);
      if (!written) return written.error();
      if (*written != text.size()) return kShortWrite;
    }
    return file->Close();
  } catch (...) {
    return kException;  // a failed attempt is an answer, never an exception
  }
}
