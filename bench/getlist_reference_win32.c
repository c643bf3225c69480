/* The work a "/GETLIST" run of the Windows program cannot do without, in plain C: OLE
   for the main thread, a hidden application window and a hidden form, RASAPI32.DLL
   loaded from the program's own folder, the phone book enumerated into 100 records, the
   names converted from the ANSI code page to UTF-8 and written as "List=" and the names
   joined by tabs, ended by CR LF, then the message loop until a posted quit.
   Usage: getlist_reference_win32 <result path>. The Wine yardstick of program_bench.sh.
   Built as C++ with GETLIST_FLOOR defined, it is the Wine floor of program_bench.sh: the
   same work as the program must do it, the form shown beyond the screen's right edge
   without activation, and at the end the form destroyed, the library freed, then the
   application window destroyed; the C++ runtime linked in as the program links it
   (static, exceptions set up). No run of the program can cost less than that. */
#include <ole2.h>
#include <stdint.h>
#include <windows.h>

#define MAX_ENTRY_NAME 256
#define RECORDS 100

struct entry_name {
  DWORD size;
  char name[MAX_ENTRY_NAME + 1];
};
typedef DWORD(WINAPI* enum_entries_t)(const char*, const char*, struct entry_name*, DWORD*, DWORD*);

static struct entry_name records[RECORDS];
static char text[RECORDS * (MAX_ENTRY_NAME * 3 + 1) + 8];
static WCHAR wide[MAX_ENTRY_NAME + 1];

static HWND hidden_window(const WCHAR* class_name, HWND owner) {
  WNDCLASSW window_class;
  ZeroMemory(&window_class, sizeof window_class);
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(NULL);
  window_class.lpszClassName = class_name;
  RegisterClassW(&window_class);
  return CreateWindowExW(WS_EX_TOOLWINDOW, class_name, L"reference", WS_POPUP, 0, 0, 100, 100,
                         owner, NULL, window_class.hInstance, NULL);
}

static HMODULE load_library(void) {
  WCHAR path[MAX_PATH + 16];
  DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
  while (length > 0 && path[length - 1] != L'\\') --length;
  lstrcpyW(path + length, L"RASAPI32.DLL");
  return LoadLibraryW(path);
}

static int enumerate_and_write(HMODULE library, const char* result_path) {
  enum_entries_t enum_entries =
      library ? (enum_entries_t)(void*)GetProcAddress(library, "RasEnumEntriesA") : NULL;
  if (!enum_entries) return 1;
  records[0].size = sizeof records[0];
  DWORD bytes = sizeof records, count = 0;
  if (enum_entries(NULL, NULL, records, &bytes, &count) != 0) return 1;
  int used = 5;
  memcpy(text, "List=", 5);
  for (DWORD i = 0; i < count; ++i) {
    if (i > 0) text[used++] = '\t';
    int chars = MultiByteToWideChar(CP_ACP, 0, records[i].name, -1, wide, MAX_ENTRY_NAME + 1);
    if (chars > 1) {
      used += WideCharToMultiByte(CP_UTF8, 0, wide, chars - 1, text + used, (int)sizeof text - used,
                                  NULL, NULL);
    }
  }
  memcpy(text + used, "\r\n", 2);
  used += 2;
  HANDLE file =
      CreateFileA(result_path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  BOOL ok = WriteFile(file, text, (DWORD)used, &written, NULL) && written == (DWORD)used;
  return CloseHandle(file) && ok ? 0 : 1;
}

static int run(const char* result_path) {
  OleInitialize(NULL);
  HWND application = hidden_window(L"ReferenceApplication", NULL);
  HWND form = hidden_window(L"ReferenceForm", application);
  HMODULE library = load_library();
#ifdef GETLIST_FLOOR
  SetWindowPos(form, NULL, GetSystemMetrics(SM_CXVIRTUALSCREEN) + 10, 0, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(form, SW_SHOWNA);
#endif
  int result = enumerate_and_write(library, result_path);
  PostQuitMessage(result);
  MSG message;
  while (GetMessageW(&message, NULL, 0, 0) > 0) DispatchMessageW(&message);
#ifdef GETLIST_FLOOR
  DestroyWindow(form);
  if (library) FreeLibrary(library);
  DestroyWindow(application);
#else
  (void)form;
#endif
  OleUninitialize();
  return result;
}

#include "reference_main.h"
