// Exception types of the framework that the system's units raise.
#pragma once

#include <stdexcept>
#include <string>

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
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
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
