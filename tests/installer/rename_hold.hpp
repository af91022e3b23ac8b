#pragma once
// What the window driver and the rename hold hook (rename_hold.cpp) exchange.
#include <windows.h>

#include <string>

namespace renamehold {

// The registered message that arms the hold, posted to any window of the
// installer's thread: wParam the driver's thread, lParam the milliseconds the
// held rename may wait to be let go.
constexpr wchar_t arm[] = L"VelkTestHoldFirstRename";
// The thread message that answers: wParam 1 once the installer's next rename
// will wait, 0 when its import could not be redirected.
constexpr UINT armed = WM_APP + 2;
// The hook's name in the library.
constexpr char hookName[] = "holdFirstRename";

// The events, named after the driver's thread: the hook sets the first once
// the rename waits; the driver sets the second to let it go on.
inline std::wstring heldEvent(DWORD driverThread) {
    return L"VelkTestRenameHeld-" + std::to_wstring(driverThread);
}
inline std::wstring goOnEvent(DWORD driverThread) {
    return L"VelkTestRenameGoOn-" + std::to_wstring(driverThread);
}

} // namespace renamehold
