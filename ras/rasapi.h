// Records, entry points and codes of the Remote Access library ("RASAPI32.DLL"), ANSI
// variants, in the older short record layouts this program uses. Shared by the program
// (ras/dialup) and the stand-in library (standin/rasapi32); declared here on our own so
// that neither needs the system's headers. The records are laid out as the platform's
// header lays them out: packed to 4 bytes, so a pointer-sized field on x86_64 follows
// dwSize at offset 4. The Windows builds compare every record, entry point and code here
// with the platform's own headers (ras/win32/platform_header_check.cpp). The packing holds on
// POSIX too, so every build of the program and of the libraries that serve it (the
// stand-in, the NetworkManager library) agrees on one layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/library_abi.h"

// A connection handle (HRASCONN): pointer-sized.
using HRASCONN = struct HRASCONN__*;

inline constexpr std::size_t RAS_MaxEntryName = 256;
inline constexpr std::size_t RAS_MaxPhoneNumber = 128;
inline constexpr std::size_t RAS_MaxCallbackNumber = 128;
inline constexpr std::size_t RAS_MaxDeviceType = 16;
inline constexpr std::size_t RAS_MaxDeviceName = 128;
inline constexpr std::size_t RAS_MaxUserName = 256;
inline constexpr std::size_t RAS_MaxPassword = 256;
inline constexpr std::size_t RAS_MaxDomain = 15;

// The platform's record packing (<pshpack4.h> in its header).
#pragma pack(push, 4)

struct RASDIALPARAMSA {
  std::uint32_t dwSize;
  char szEntryName[RAS_MaxEntryName + 1];
  char szPhoneNumber[RAS_MaxPhoneNumber + 1];
  char szCallbackNumber[RAS_MaxCallbackNumber + 1];
  char szUserName[RAS_MaxUserName + 1];
  char szPassword[RAS_MaxPassword + 1];
  char szDomain[RAS_MaxDomain + 1];
};

struct RASCONNA {
  std::uint32_t dwSize;
  HRASCONN hrasconn;
  char szEntryName[RAS_MaxEntryName + 1];
  char szDeviceType[RAS_MaxDeviceType + 1];
  char szDeviceName[RAS_MaxDeviceName + 1];
};

struct RASENTRYNAMEA {
  std::uint32_t dwSize;
  char szEntryName[RAS_MaxEntryName + 1];
};

// Connection states reported to the dial notifier (the subset the stand-in goes through).
enum RASCONNSTATE : std::uint32_t {
  RASCS_OpenPort = 0,
  RASCS_PortOpened = 1,
  RASCS_ConnectDevice = 2,
  RASCS_DeviceConnected = 3,
  RASCS_AllDevicesConnected = 4,
  RASCS_Authenticate = 5,
  RASCS_Authenticated = 14,
  RASCS_Connected = 0x2000,
  RASCS_Disconnected = 0x2001,
};

struct RASCONNSTATUSA {
  std::uint32_t dwSize;
  RASCONNSTATE rasconnstate;
  std::uint32_t dwError;
  char szDeviceType[RAS_MaxDeviceType + 1];
  char szDeviceName[RAS_MaxDeviceName + 1];
};

#pragma pack(pop)

// Dial extensions are never passed (always null); only the pointer type is needed.
struct RASDIALEXTENSIONS;

// The message id of dial notifications (WM_RASDIALEVENT).
inline constexpr std::uint32_t WM_RASDIALEVENT = 0xCCCD;

// Notifier kind 0 of RasDialA: a RasDialFunc.
inline constexpr std::uint32_t RAS_NOTIFIER_RASDIALFUNC = 0;
using RasDialFunc = void(RZ_STDCALL*)(std::uint32_t unMsg, RASCONNSTATE rasconnstate,
                                      std::uint32_t dwError);

// Result codes. The two general Windows codes carry names of ours, so that a unit that
// also sees the platform's error macros still compiles.
inline constexpr std::uint32_t RAS_SUCCESS = 0;
inline constexpr std::uint32_t kRasErrorInvalidHandle = 6;
inline constexpr std::uint32_t kRasErrorInvalidParameter = 87;
inline constexpr std::uint32_t ERROR_BUFFER_TOO_SMALL = 603;
inline constexpr std::uint32_t ERROR_CANNOT_OPEN_PHONEBOOK = 621;
inline constexpr std::uint32_t ERROR_CANNOT_FIND_PHONEBOOK_ENTRY = 623;
inline constexpr std::uint32_t ERROR_CANNOT_WRITE_PHONEBOOK = 624;
inline constexpr std::uint32_t ERROR_INVALID_SIZE = 632;
inline constexpr std::uint32_t ERROR_AUTHENTICATION_FAILURE = 691;

// The eight entry points, as the library exports them (undecorated names).
using RasEnumConnectionsA_t = std::uint32_t(RZ_STDCALL*)(RASCONNA* lprasconn, std::uint32_t* lpcb,
                                                         std::uint32_t* lpcConnections);
using RasHangUpA_t = std::uint32_t(RZ_STDCALL*)(HRASCONN hrasconn);
using RasGetConnectStatusA_t = std::uint32_t(RZ_STDCALL*)(HRASCONN hrasconn,
                                                          RASCONNSTATUSA* lprasconnstatus);
using RasEnumEntriesA_t = std::uint32_t(RZ_STDCALL*)(const char* reserved,
                                                     const char* lpszPhonebook,
                                                     RASENTRYNAMEA* lprasentryname,
                                                     std::uint32_t* lpcb,
                                                     std::uint32_t* lpcEntries);
using RasGetEntryDialParamsA_t = std::uint32_t(RZ_STDCALL*)(const char* lpszPhonebook,
                                                            RASDIALPARAMSA* lprasdialparams,
                                                            std::int32_t* lpfPassword);
using RasGetErrorStringA_t = std::uint32_t(RZ_STDCALL*)(std::uint32_t uErrorValue,
                                                        char* lpszErrorString,
                                                        std::uint32_t cBufSize);
using RasDialA_t = std::uint32_t(RZ_STDCALL*)(RASDIALEXTENSIONS* lpRasDialExtensions,
                                              const char* lpszPhonebook,
                                              RASDIALPARAMSA* lpRasDialParams,
                                              std::uint32_t dwNotifierType, void* lpvNotifier,
                                              HRASCONN* lphRasConn);
using RasSetEntryDialParamsA_t = std::uint32_t(RZ_STDCALL*)(const char* lpszPhonebook,
                                                            RASDIALPARAMSA* lprasdialparams,
                                                            std::int32_t fRemovePassword);

// A record field's text: its bytes up to the first NUL, all of them when there is none.
template <std::size_t FieldSize>
std::string_view FieldText(const char (&field)[FieldSize]) {
  return std::string_view(field, strnlen(field, FieldSize));
}

// The sizes the library checks in dwSize: the older layouts, 1052, 412 and 264 bytes on
// 32-bit builds (RASCONNA is 416 bytes on 64-bit ones).
inline constexpr std::uint32_t kRasDialParamsSize = sizeof(RASDIALPARAMSA);
inline constexpr std::uint32_t kRasConnSize = sizeof(RASCONNA);
inline constexpr std::uint32_t kRasEntryNameSize = sizeof(RASENTRYNAMEA);
inline constexpr std::uint32_t kRasConnStatusSize = sizeof(RASCONNSTATUSA);

static_assert(sizeof(HRASCONN) == sizeof(void*));
static_assert(offsetof(RASDIALPARAMSA, szEntryName) == 4);
static_assert(offsetof(RASDIALPARAMSA, szPhoneNumber) == 261);
static_assert(offsetof(RASDIALPARAMSA, szCallbackNumber) == 390);
static_assert(offsetof(RASDIALPARAMSA, szUserName) == 519);
static_assert(offsetof(RASDIALPARAMSA, szPassword) == 776);
static_assert(offsetof(RASDIALPARAMSA, szDomain) == 1033);
static_assert(offsetof(RASENTRYNAMEA, szEntryName) == 4);
static_assert(sizeof(RASDIALPARAMSA) == 1052);
static_assert(sizeof(RASENTRYNAMEA) == 264);
static_assert(offsetof(RASCONNA, hrasconn) == 4);
static_assert(offsetof(RASCONNA, szEntryName) == 4 + sizeof(HRASCONN));
static_assert(offsetof(RASCONNA, szDeviceType) == 261 + sizeof(HRASCONN));
static_assert(offsetof(RASCONNA, szDeviceName) == 278 + sizeof(HRASCONN));
static_assert(sizeof(RASCONNA) == (sizeof(HRASCONN) == 4 ? 412 : 416));
