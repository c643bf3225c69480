// resources <program>: prints what Windows reads from the program's resources:
//   file_version=<a.b.c.d>, product_version=<a.b.c.d>   (the fixed version record)
//   string.<name>=<value>     (each string of the version record's U.S. English table)
//   resource_types=<type> ...  (the numbered resource types the file holds, ascending)
//   common_controls=<file>    (the comctl32 loaded under the program's manifest)
//   visual_styles=<1 or 0>    (the hint code's theming query under that manifest)
// Every line is left out when its query fails; the caller treats a missing line as a fault.

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/system_info.h"
#include "platform/win32/wide_win32.h"

namespace {

using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&FreeLibrary)>;

const wchar_t* const kVersionStrings[] = {L"CompanyName",   L"FileDescription",  L"FileVersion",
                                          L"InternalName",  L"OriginalFilename", L"ProductName",
                                          L"ProductVersion"};

std::string Utf8(const wchar_t* text) {
  return plat::TEncoding::UTF8().GetBytes(plat::win32::FromWide(text, wcslen(text)));
}

void PrintVersion(const char* key, DWORD high, DWORD low) {
  std::printf("%s=%u.%u.%u.%u\n", key, unsigned{HIWORD(high)}, unsigned{LOWORD(high)},
              unsigned{HIWORD(low)}, unsigned{LOWORD(low)});
}

void PrintVersionRecord(const wchar_t* program) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(program, &ignored);
  if (size == 0) return;
  std::vector<unsigned char> record(size);
  if (!GetFileVersionInfoW(program, 0, size, record.data())) return;
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(record.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    PrintVersion("file_version", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    PrintVersion("product_version", fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  }
  for (const wchar_t* name : kVersionStrings) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (VerQueryValueW(record.data(), path.c_str(), &value, &length)) {
      std::printf("string.%s=%s\n", Utf8(name).c_str(),
                  Utf8(static_cast<const wchar_t*>(value)).c_str());
    }
  }
}

BOOL CALLBACK AddType(HMODULE, LPWSTR type, LONG_PTR types) {
  if (IS_INTRESOURCE(type)) {
    reinterpret_cast<std::set<unsigned>*>(types)->insert(LOWORD(reinterpret_cast<ULONG_PTR>(type)));
  }
  return TRUE;
}

void PrintResourceTypes(const wchar_t* program) {
  const Module file(
      LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE),
      &FreeLibrary);
  std::set<unsigned> types;
  if (!file || !EnumResourceTypesW(file.get(), AddType, reinterpret_cast<LONG_PTR>(&types))) return;
  std::printf("resource_types=");
  for (unsigned type : types) std::printf("%u ", type);
  std::printf("\n");
}

// The program's embedded manifest made the calling thread's activation context, as the
// loader makes it the program's own; undone on destruction.
class ManifestContext {
 public:
  explicit ManifestContext(const wchar_t* program) {
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = program;
    request.lpResourceName = MAKEINTRESOURCEW(1);  // CREATEPROCESS_MANIFEST_RESOURCE_ID
    context_ = CreateActCtxW(&request);
    active_ = context_ != INVALID_HANDLE_VALUE && ActivateActCtx(context_, &cookie_);
  }
  ManifestContext(const ManifestContext&) = delete;
  ManifestContext& operator=(const ManifestContext&) = delete;
  ~ManifestContext() {
    if (active_) DeactivateActCtx(0, cookie_);
    if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
  }
  bool Active() const { return active_; }

 private:
  HANDLE context_ = INVALID_HANDLE_VALUE;
  ULONG_PTR cookie_ = 0;
  bool active_ = false;
};

void PrintUnderManifest(const wchar_t* program) {
  const ManifestContext context(program);
  if (!context.Active()) return;
  // The side-by-side assembly's file, where the manifest asks for common controls 6
  // (Wine's copy reports version 5.81 from either file, so the file tells them apart).
  const Module controls(LoadLibraryW(L"comctl32.dll"), &FreeLibrary);
  wchar_t file[MAX_PATH] = {};
  if (controls && GetModuleFileNameW(controls.get(), file, MAX_PATH) != 0) {
    std::printf("common_controls=%s\n", Utf8(file).c_str());
  }
  std::printf("visual_styles=%d\n", plat::VisualStylesInEffect() ? 1 : 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  PrintVersionRecord(argv[1]);
  PrintResourceTypes(argv[1]);
  PrintUnderManifest(argv[1]);
  return 0;
}
