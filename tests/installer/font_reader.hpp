#pragma once
// What the window driver and the font reader hook (font_reader.cpp) exchange.
#include <windows.h>

namespace fontreader {

// The registered message that asks the hook for a control's font.
constexpr wchar_t request[] = L"VelkTestReadFont";
// The thread message that answers: wParam the control, lParam the font.
constexpr UINT reply = WM_APP + 1;
// The answer for a control without a readable font.
constexpr LPARAM unknown = -1;
// The hook's name in the library.
constexpr char hookName[] = "readFont";

// Height (signed, as LOGFONT holds it) and weight in one message parameter.
inline LPARAM pack(LONG height, LONG weight) {
    return static_cast<LPARAM>(static_cast<UINT16>(static_cast<INT16>(height))) |
           (static_cast<LPARAM>(weight) << 16);
}
inline LONG height(LPARAM packed) {
    return static_cast<INT16>(static_cast<UINT16>(packed & 0xFFFF));
}
inline LONG weight(LPARAM packed) {
    return static_cast<LONG>(packed >> 16);
}

} // namespace fontreader
