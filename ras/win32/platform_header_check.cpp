// Compiled in the Windows builds only, and nothing in it runs: our declarations of the
// Remote Access library (ras/rasapi.h) against the platform's own headers (mingw-w64's
// <ras.h> and <raserror.h>), so that a record, an entry point or a code of ours that
// differs from the platform's fails the build. The stand-in library shares our
// declarations and would agree with any mistake in them; this check does not.
//
// The platform's header declares only the newest record layouts; the older ones the
// program hands the library are their leading fields. So each of our fields must lie at
// the offset, with the size and type, of the platform's field of that name, and each of
// our record sizes must be the offset where the platform's newer fields begin, rounded
// up to the packing.
#include <cstddef>
#include <tuple>
#include <type_traits>

#include "ras/rasapi.h"

// Ours, under names the platform's macros of the same spelling cannot reach once its
// headers are in.
namespace ours {
constexpr auto kMaxEntryName = RAS_MaxEntryName;
constexpr auto kMaxPhoneNumber = RAS_MaxPhoneNumber;
constexpr auto kMaxCallbackNumber = RAS_MaxCallbackNumber;
constexpr auto kMaxDeviceType = RAS_MaxDeviceType;
constexpr auto kMaxDeviceName = RAS_MaxDeviceName;
constexpr auto kRasDialEvent = WM_RASDIALEVENT;
constexpr auto kBufferTooSmall = ERROR_BUFFER_TOO_SMALL;
constexpr auto kCannotOpenPhoneBook = ERROR_CANNOT_OPEN_PHONEBOOK;
constexpr auto kCannotFindPhoneBookEntry = ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
constexpr auto kCannotWritePhoneBook = ERROR_CANNOT_WRITE_PHONEBOOK;
constexpr auto kInvalidSize = ERROR_INVALID_SIZE;
constexpr auto kAuthenticationFailure = ERROR_AUTHENTICATION_FAILURE;
using DialParams = RASDIALPARAMSA;
using Connection = RASCONNA;
using EntryName = RASENTRYNAMEA;
using ConnectionStatus = RASCONNSTATUSA;
using DialExtensions = RASDIALEXTENSIONS;
using ConnectionState = RASCONNSTATE;
}  // namespace ours

#include "platform/win32/windows_win32.h"
// What <ras.h> takes in itself, taken in here first so that it lands outside the
// namespace below.
#include <in6addr.h>
#include <inaddr.h>
#include <lmcons.h>
#include <naptypes.h>

// The platform's declarations, in a namespace of their own so that their enumerators and
// handle type stand beside ours.
namespace sdk {
#include <ras.h>
#include <raserror.h>
}  // namespace sdk

namespace {

// Whether a type of ours stands for the platform's: the same type; integers or
// enumerations of the same size and signedness (DWORD is unsigned long, ours
// std::uint32_t); pointers to such, alike in constness; or a pair declared below.
template <typename T>
struct Integer : std::bool_constant<std::is_integral_v<T>> {
  using type = T;
};
template <typename T>
requires std::is_enum_v<T>
struct Integer<T> : std::true_type {
  using type = std::underlying_type_t<T>;
};

template <typename Ours, typename Platform>
struct Corresponds : std::bool_constant<std::is_same_v<Ours, Platform>> {};

template <typename Ours, typename Platform>
requires(!std::is_same_v<Ours, Platform> && Integer<Ours>::value &&
         Integer<Platform>::value) struct Corresponds<Ours, Platform>
    : std::bool_constant<sizeof(Ours) == sizeof(Platform) &&
                         std::is_signed_v<typename Integer<Ours>::type> ==
                             std::is_signed_v<typename Integer<Platform>::type>> {
};

template <typename Ours, typename Platform>
struct Corresponds<Ours*, Platform*> : Corresponds<Ours, Platform> {};
template <typename Ours, typename Platform>
struct Corresponds<const Ours, const Platform> : Corresponds<Ours, Platform> {};

// The records, whose fields are compared one by one below, the handle and the dial
// extensions (always passed as null).
template <>
struct Corresponds<ours::DialParams, sdk::tagRASDIALPARAMSA> : std::true_type {};
template <>
struct Corresponds<ours::Connection, sdk::tagRASCONNA> : std::true_type {};
template <>
struct Corresponds<ours::EntryName, sdk::tagRASENTRYNAMEA> : std::true_type {};
template <>
struct Corresponds<ours::ConnectionStatus, sdk::tagRASCONNSTATUSA> : std::true_type {};
template <>
struct Corresponds<HRASCONN__, sdk::HRASCONN__> : std::true_type {};
template <>
struct Corresponds<ours::DialExtensions, sdk::tagRASDIALEXTENSIONS> : std::true_type {};

// A function pointer's result, parameters and calling convention (which only the i686
// compiler tells apart: x86_64 has one).
template <typename Function>
struct Signature;
template <typename Result, typename... Parameters>
struct Signature<Result (*)(Parameters...)> {
  using ResultType = Result;
  using ParameterTypes = std::tuple<Parameters...>;
  static constexpr bool kStdcall = false;
};
#if defined(__i386__)
template <typename Result, typename... Parameters>
struct Signature<Result(__stdcall*)(Parameters...)> {
  using ResultType = Result;
  using ParameterTypes = std::tuple<Parameters...>;
  static constexpr bool kStdcall = true;
};
#endif

template <typename Ours, typename Platform, std::size_t... I>
constexpr bool ParametersCorrespond(std::index_sequence<I...>) {
  return (Corresponds<std::tuple_element_t<I, Ours>, std::tuple_element_t<I, Platform>>::value &&
          ...);
}

template <typename Ours, typename Platform>
constexpr bool SameEntryPoint() {
  using O = Signature<Ours>;
  using P = Signature<Platform>;
  constexpr std::size_t count = std::tuple_size_v<typename O::ParameterTypes>;
  if constexpr (count != std::tuple_size_v<typename P::ParameterTypes>) {
    return false;
  } else {
    return O::kStdcall == P::kStdcall &&
           Corresponds<typename O::ResultType, typename P::ResultType>::value &&
           ParametersCorrespond<typename O::ParameterTypes, typename P::ParameterTypes>(
               std::make_index_sequence<count>());
  }
}

static_assert(SameEntryPoint<RasEnumConnectionsA_t, decltype(&sdk::RasEnumConnectionsA)>());
static_assert(SameEntryPoint<RasHangUpA_t, decltype(&sdk::RasHangUpA)>());
static_assert(SameEntryPoint<RasGetConnectStatusA_t, decltype(&sdk::RasGetConnectStatusA)>());
static_assert(SameEntryPoint<RasEnumEntriesA_t, decltype(&sdk::RasEnumEntriesA)>());
static_assert(SameEntryPoint<RasGetEntryDialParamsA_t, decltype(&sdk::RasGetEntryDialParamsA)>());
static_assert(SameEntryPoint<RasGetErrorStringA_t, decltype(&sdk::RasGetErrorStringA)>());
static_assert(SameEntryPoint<RasDialA_t, decltype(&sdk::RasDialA)>());
static_assert(SameEntryPoint<RasSetEntryDialParamsA_t, decltype(&sdk::RasSetEntryDialParamsA)>());
static_assert(SameEntryPoint<RasDialFunc, sdk::RASDIALFUNC>());

// A field of ours: at the platform's offset, with its size and a corresponding type.
#define SAME_FIELD(Ours, Platform, field)                                                     \
  static_assert(offsetof(Ours, field) == offsetof(Platform, field) &&                         \
                    sizeof(Ours::field) == sizeof(Platform::field) &&                         \
                    Corresponds<std::remove_all_extents_t<decltype(Ours::field)>,             \
                                std::remove_all_extents_t<decltype(Platform::field)>>::value, \
                #Ours "::" #field " differs from the platform's")

// An older layout ends where the platform's first newer field begins, padded to the
// platform's packing; its records pack as the platform's do.
constexpr std::size_t kPacking = 4;
constexpr std::size_t PaddedToPacking(std::size_t offset) {
  return (offset + kPacking - 1) / kPacking * kPacking;
}
#define OLDER_LAYOUT(Ours, Platform, firstNewerField)                                   \
  static_assert(sizeof(Ours) == PaddedToPacking(offsetof(Platform, firstNewerField)) && \
                    alignof(Ours) == alignof(Platform),                                 \
                #Ours " is not the platform's layout that ends before " #firstNewerField)

SAME_FIELD(ours::DialParams, sdk::tagRASDIALPARAMSA, dwSize);
SAME_FIELD(ours::DialParams, sdk::tagRASDIALPARAMSA, szEntryName);
SAME_FIELD(ours::DialParams, sdk::tagRASDIALPARAMSA, szPhoneNumber);
SAME_FIELD(ours::DialParams, sdk::tagRASDIALPARAMSA, szCallbackNumber);
SAME_FIELD(ours::DialParams, sdk::tagRASDIALPARAMSA, szUserName);
SAME_FIELD(ours::DialParams, sdk::tagRASDIALPARAMSA, szPassword);
SAME_FIELD(ours::DialParams, sdk::tagRASDIALPARAMSA, szDomain);
OLDER_LAYOUT(ours::DialParams, sdk::tagRASDIALPARAMSA, dwSubEntry);

SAME_FIELD(ours::Connection, sdk::tagRASCONNA, dwSize);
SAME_FIELD(ours::Connection, sdk::tagRASCONNA, hrasconn);
SAME_FIELD(ours::Connection, sdk::tagRASCONNA, szEntryName);
SAME_FIELD(ours::Connection, sdk::tagRASCONNA, szDeviceType);
SAME_FIELD(ours::Connection, sdk::tagRASCONNA, szDeviceName);
OLDER_LAYOUT(ours::Connection, sdk::tagRASCONNA, szPhonebook);

SAME_FIELD(ours::EntryName, sdk::tagRASENTRYNAMEA, dwSize);
SAME_FIELD(ours::EntryName, sdk::tagRASENTRYNAMEA, szEntryName);
OLDER_LAYOUT(ours::EntryName, sdk::tagRASENTRYNAMEA, dwFlags);

SAME_FIELD(ours::ConnectionStatus, sdk::tagRASCONNSTATUSA, dwSize);
SAME_FIELD(ours::ConnectionStatus, sdk::tagRASCONNSTATUSA, rasconnstate);
SAME_FIELD(ours::ConnectionStatus, sdk::tagRASCONNSTATUSA, dwError);
SAME_FIELD(ours::ConnectionStatus, sdk::tagRASCONNSTATUSA, szDeviceType);
SAME_FIELD(ours::ConnectionStatus, sdk::tagRASCONNSTATUSA, szDeviceName);
OLDER_LAYOUT(ours::ConnectionStatus, sdk::tagRASCONNSTATUSA, szPhoneNumber);

// The sizes the program writes into dwSize are the sizes of these records.
static_assert(kRasDialParamsSize == sizeof(ours::DialParams) &&
              kRasConnSize == sizeof(ours::Connection) &&
              kRasEntryNameSize == sizeof(ours::EntryName) &&
              kRasConnStatusSize == sizeof(ours::ConnectionStatus));

// Field lengths, codes and constants.
static_assert(ours::kMaxEntryName == RAS_MaxEntryName);
static_assert(ours::kMaxPhoneNumber == RAS_MaxPhoneNumber);
static_assert(ours::kMaxCallbackNumber == RAS_MaxCallbackNumber);
static_assert(ours::kMaxDeviceType == RAS_MaxDeviceType);
static_assert(ours::kMaxDeviceName == RAS_MaxDeviceName);
static_assert(RAS_MaxUserName == UNLEN && RAS_MaxPassword == PWLEN && RAS_MaxDomain == DNLEN);
static_assert(ours::kRasDialEvent == WM_RASDIALEVENT);
static_assert(RAS_NOTIFIER_RASDIALFUNC == 0);  // RasDialA's notifier kind of a RASDIALFUNC
static_assert(ours::kBufferTooSmall == ERROR_BUFFER_TOO_SMALL);
static_assert(ours::kCannotOpenPhoneBook == ERROR_CANNOT_OPEN_PHONEBOOK);
static_assert(ours::kCannotFindPhoneBookEntry == ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
static_assert(ours::kCannotWritePhoneBook == ERROR_CANNOT_WRITE_PHONEBOOK);
static_assert(ours::kInvalidSize == ERROR_INVALID_SIZE);
static_assert(ours::kAuthenticationFailure == ERROR_AUTHENTICATION_FAILURE);
static_assert(RAS_SUCCESS == ERROR_SUCCESS && kRasErrorInvalidHandle == ERROR_INVALID_HANDLE &&
              kRasErrorInvalidParameter == ERROR_INVALID_PARAMETER);
// The connection states, ours and the platform's being two enumerations.
constexpr bool SameState(ours::ConnectionState state, sdk::tagRASCONNSTATE platformState) {
  return static_cast<long long>(state) == static_cast<long long>(platformState);
}
static_assert(SameState(RASCS_OpenPort, sdk::RASCS_OpenPort) &&
              SameState(RASCS_PortOpened, sdk::RASCS_PortOpened) &&
              SameState(RASCS_ConnectDevice, sdk::RASCS_ConnectDevice) &&
              SameState(RASCS_DeviceConnected, sdk::RASCS_DeviceConnected) &&
              SameState(RASCS_AllDevicesConnected, sdk::RASCS_AllDevicesConnected) &&
              SameState(RASCS_Authenticate, sdk::RASCS_Authenticate) &&
              SameState(RASCS_Authenticated, sdk::RASCS_Authenticated) &&
              SameState(RASCS_Connected, sdk::RASCS_Connected) &&
              SameState(RASCS_Disconnected, sdk::RASCS_Disconnected));

}  // namespace
