#pragma once
// A file drop from the shell as the built plug-in's editor window meets it:
// the block Windows hands over with WM_DROPFILES, and whether the window asked
// for such drops at all.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/drop_blocks.hpp"

namespace dlltest {

// A shell drop of `paths`: a movable block holding a wide file-drop list, for
// WM_DROPFILES's wParam (the window that takes it frees it).
inline HGLOBAL shellDrop(const std::vector<std::wstring>& paths) {
    const std::vector<uint8_t> bytes = velktest::wideDrop(paths);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// The window accepts the shell's drops: DragAcceptFiles set its extended style.
inline bool acceptsShellDrops(HWND window) {
    return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
}

} // namespace dlltest
