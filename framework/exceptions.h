// Exception types of the framework that the system's units raise.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/failure.h"

namespace framework {

// The framework's string-list error.
class EStringListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The framework's conversion error (a text that is not a number, an object that cannot
// be assigned to another).
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The framework's stream errors: a file that cannot be created or opened, a read or
// write that moved fewer bytes than asked.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A file that cannot be created or opened; keeps the platform's reason.
class EFileStreamError : public EStreamError {
 public:
  EFileStreamError(const std::string& message, plat::Failure failure)
      : EStreamError(message + ". " + plat::DescribeFailure(failure)), failure_(failure) {}
  const plat::Failure& Failure() const { return failure_; }

 private:
  plat::Failure failure_;
};
class EFCreateError : public EFileStreamError {
 public:
  using EFileStreamError::EFileStreamError;
};
class EFOpenError : public EFileStreamError {
 public:
  using EFileStreamError::EFileStreamError;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// The framework's operating-system error: a call the framework cannot go on without
// failed (a window that could not be created).
class EOSError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace framework
