// The stand-in HTML Help library: HtmlHelpW records each call and shows nothing.
// Built without HtmlHelpW as well (RZ_STANDIN_WITHOUT_HTMLHELP), for a library that
// loads but lacks the entry point.
#include <deque>
#include <optional>
#include <string>

#include "help/htmlhelp.h"
#include "standin/hhctrl/hhctrl_record.h"

namespace {

struct TStoredCall {
  TStandInHelpCall Call;
  std::optional<std::u16string> File;
};

// A deque keeps each stored file name where it is while later calls are added.
std::deque<TStoredCall> calls;

}  // namespace

RZ_EXPORT std::size_t StandInHelpCallCount() {
  return calls.size();
}

RZ_EXPORT const TStandInHelpCall* StandInHelpCallAt(std::size_t index) {
  return index < calls.size() ? &calls[index].Call : nullptr;
}

#if !defined(RZ_STANDIN_WITHOUT_HTMLHELP)
RZ_EXPORT void* RZ_STDCALL HtmlHelpW(void* owner, const char16_t* file, std::uint32_t command,
                                     std::uintptr_t data) {
  TStoredCall& stored = calls.emplace_back();
  if (file) stored.File = std::u16string(file);
  stored.Call =
      TStandInHelpCall{owner, stored.File ? stored.File->c_str() : nullptr, command, data};
  return nullptr;  // no help window
}
#endif
