// A message hook that the window driver sets on the installer's thread, to see
// the window as it stands while the installer writes its files. The install
// runs on the window's thread, so only from inside can it be made to wait: on
// the arm message the hook points the program's own import of MoveFileExW at
// a stand-in, which, on the first rename only, puts the import back, signals
// the driver and waits until the driver lets it go (or its time is up) before
// renaming. The library pins itself, so the stand-in outlives the hook.
#include <windows.h>

#include "tests/installer/rename_hold.hpp"

namespace {

using MoveFunction = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);

void** slot = nullptr;           // the program's import slot of MoveFileExW
MoveFunction original = nullptr; // what it held
DWORD driverThread = 0;
DWORD holdMs = 0;

// The import address table entry of kernel32's MoveFileExW in the program's
// own image; null when it imports no such function by name.
void** moveImport() {
    auto* base = reinterpret_cast<unsigned char*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return nullptr;
    for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name;
         ++dll) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + dll->Name), "kernel32.dll") != 0) continue;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
            base + (dll->OriginalFirstThunk ? dll->OriginalFirstThunk : dll->FirstThunk));
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++addresses) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* named = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (lstrcmpA(reinterpret_cast<const char*>(named->Name), "MoveFileExW") == 0)
                return reinterpret_cast<void**>(&addresses->u1.Function);
        }
    }
    return nullptr;
}

bool redirect(void* to) {
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return false;
    *slot = to;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return true;
}

BOOL WINAPI heldMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
    redirect(reinterpret_cast<void*>(original)); // only the first rename waits
    HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, renamehold::heldEvent(driverThread).c_str());
    HANDLE goOn = OpenEventW(SYNCHRONIZE, FALSE, renamehold::goOnEvent(driverThread).c_str());
    if (held && goOn && SetEvent(held)) WaitForSingleObject(goOn, holdMs);
    if (held) CloseHandle(held);
    if (goOn) CloseHandle(goOn);
    return original(from, to, flags);
}

} // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK holdFirstRename(int code, WPARAM removed, LPARAM message) {
    const MSG& m = *reinterpret_cast<const MSG*>(message);
    if (code == HC_ACTION && removed == PM_REMOVE && m.message == RegisterWindowMessageW(renamehold::arm)) {
        HMODULE self = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&heldMove), &self);
        driverThread = static_cast<DWORD>(m.wParam);
        holdMs = static_cast<DWORD>(m.lParam);
        if (!slot && (slot = moveImport())) original = reinterpret_cast<MoveFunction>(*slot);
        const bool ready = self && slot && redirect(reinterpret_cast<void*>(&heldMove));
        PostThreadMessageW(driverThread, renamehold::armed, ready ? 1 : 0, 0);
    }
    return CallNextHookEx(nullptr, code, removed, message);
}
