// The public HTML Help interface of "HHCTRL.OCX" as this program uses it: the HtmlHelpW
// entry point and its command codes, and the framework's help commands that are routed
// to it. Declared here on our own; shared with the stand-in library (standin/hhctrl).
#pragma once

#include <cstdint>

#include "platform/library_abi.h"

// HtmlHelpW(owner window, file name or null, command, data); returns a window handle.
using THtmlHelpW = void*(RZ_STDCALL*)(void* owner, const char16_t* file, std::uint32_t command,
                                      std::uintptr_t data);
inline constexpr const char* kHtmlHelpEntryPoint = "HtmlHelpW";

// HtmlHelpW commands.
inline constexpr std::uint32_t HH_DISPLAY_TOPIC = 0x00;
inline constexpr std::uint32_t HH_DISPLAY_INDEX = 0x02;
inline constexpr std::uint32_t HH_HELP_CONTEXT = 0x0F;
inline constexpr std::uint32_t HH_CLOSE_ALL = 0x12;

// The framework's (WinHelp) help commands.
inline constexpr std::uint16_t HELP_CONTEXT = 0x0001;
inline constexpr std::uint16_t HELP_QUIT = 0x0002;
inline constexpr std::uint16_t HELP_CONTEXTPOPUP = 0x0008;
inline constexpr std::uint16_t HELP_KEY = 0x0101;
inline constexpr std::uint16_t HELP_COMMAND = 0x0102;
