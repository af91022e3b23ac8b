// A message hook that the window driver sets on the installer's thread: font
// handles belong to the process that made them, so a control's font can only
// be read inside the installer. On the request message, posted to any window
// of that thread with the control in lParam and the driver's thread in wParam,
// it posts the control's font height and weight back to that thread.
#include <windows.h>

#include "tests/installer/font_reader.hpp"

extern "C" __declspec(dllexport) LRESULT CALLBACK readFont(int code, WPARAM removed, LPARAM message) {
    const MSG& m = *reinterpret_cast<const MSG*>(message);
    if (code == HC_ACTION && removed == PM_REMOVE &&
        m.message == RegisterWindowMessageW(fontreader::request)) {
        const HWND control = reinterpret_cast<HWND>(m.lParam);
        const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
        LOGFONTW read{};
        const bool known = font && GetObjectW(font, sizeof read, &read) == sizeof read;
        PostThreadMessageW(static_cast<DWORD>(m.wParam), fontreader::reply, reinterpret_cast<WPARAM>(control),
                           known ? fontreader::pack(read.lfHeight, read.lfWeight) : fontreader::unknown);
    }
    return CallNextHookEx(nullptr, code, removed, message);
}
