// The framework's persistent-object base: objects that can copy themselves into one
// another through Assign.
#pragma once

#include <string>

#include "framework/exceptions.h"
#include "framework/forms.h"

namespace framework {

class TPersistent : public TObject {
 public:
  // The class's own name, for the assignment error's message.
  virtual std::string ClassName() const { return "TPersistent"; }

  // Copies the source into this object. A class that knows the source overrides it;
  // otherwise the source may know how to copy itself here (AssignTo).
  virtual void Assign(const TPersistent* source) {
    if (source != nullptr) {
      source->AssignTo(*this);
    } else {
      AssignError(nullptr, *this);
    }
  }

 protected:
  virtual void AssignTo(TPersistent& destination) const { AssignError(this, destination); }

  [[noreturn]] static void AssignError(const TPersistent* source, const TPersistent& destination) {
    throw EConvertError("Cannot assign a " + (source ? source->ClassName() : "nil") + " to a " +
                        destination.ClassName());
  }
};

}  // namespace framework
