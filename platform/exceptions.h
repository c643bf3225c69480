// Exception types of the framework that the system's units raise.
#pragma once

#include <stdexcept>
#include <string>

namespace plat {

// The framework's string-list error.
class EStringListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The framework's conversion error (a text that is not a number).
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace plat
