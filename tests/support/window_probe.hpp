#pragma once
// Drives windows the way a person would, for the window tests under Wine:
// start a program, find its window and message boxes, read texts, type into an
// edit, click buttons, answer boxes; and real keys and buttons through the X
// server (xdotool).
#include <windows.h>

#include <cstdint>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/waits.hpp"

namespace velktest {

// The tests' one patience, in the milliseconds the Win32 waits take.
constexpr DWORD patienceMs =
    static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(patience).count());
// What is left of a test's deadline, in those milliseconds. Every wait below
// (for a window, a box, a state, a text, a file or another program) takes the
// milliseconds it may last: what is left of its test's deadline, so that all
// the waits of a test end by it.
DWORD millisecondsLeft(const Deadline& deadline);

// A Linux path (UTF-8, absolute) as Wine's Z: drive shows it.
std::wstring windowsPath(const std::string& linuxPath);

class Process {
  public:
    Process(const std::wstring& program, const std::wstring& arguments);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    DWORD id() const { return info.dwProcessId; }
    bool started() const { return info.hProcess != nullptr; }
    // The exit code, or nothing when the process is still running after ms.
    std::optional<DWORD> wait(DWORD ms);

  private:
    PROCESS_INFORMATION info{};
};

// The window class of message boxes and of the common dialogs.
constexpr wchar_t dialogClass[] = L"#32770";
// The save dialog's file name field (a combo box whose edit takes the typed
// text); the open dialog's is the same control.
constexpr int saveDialogFileName = 0x47C;
// The save dialog's file type list (a drop-down list showing the chosen type);
// the open dialog's is the same control.
constexpr int saveDialogFileType = 0x470;

// The visible top-level windows of a class in a process, as they are now.
std::vector<HWND> windowsOf(DWORD process, const wchar_t* className);
// The visible top-level window of a class in a process, waiting up to ms.
HWND findWindow(DWORD process, const wchar_t* className, DWORD ms);

struct Box {
    HWND window = nullptr;
    std::wstring caption;
    std::wstring text;
};

// The message box that a process shows with the given owner (null: none).
std::optional<Box> findMessageBox(DWORD process, HWND owner, DWORD ms);
// The caption and text of a box already found, read within ms.
Box readBox(HWND box, DWORD ms);

// Whether any message box of the process is open.
bool anyMessageBox(DWORD process);

// The text as the control holds it (sent, so an edit's typed text counts);
// empty when the control's thread did not answer within ms.
std::wstring text(HWND window, DWORD ms);

// The direct children in creation order.
std::vector<HWND> children(HWND parent);

std::wstring className(HWND window);

// Client rectangle of a child in its parent's client coordinates.
RECT placement(HWND child);

// Replaces the whole text; false when the edit never held it.
[[nodiscard]] bool type(HWND edit, const std::wstring& text, DWORD ms);
void click(HWND button);
// IDOK, IDYES, IDNO; returns once the box is closed, false when it stayed open.
[[nodiscard]] bool answer(const Box& box, int id, DWORD ms);

// Polls until done() holds or ms pass, every 20 ms: what a window test asks
// (windows, texts, files) goes through the Wine server, so it asks seldom; the
// racing tests' waitFor (waits.hpp) asks far more often.
template <typename Done> bool waitUntil(Done done, DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (!done()) {
        if (GetTickCount64() > end) return false;
        Sleep(20);
    }
    return true;
}

// Dispatches the calling thread's queued messages.
void dispatchQueued();

// As waitUntil, on a thread whose own windows must read their input for done()
// to come true: dispatches its messages, and sleeps until more arrive.
template <typename Done> bool pumpUntil(Done done, DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        dispatchQueued();
        if (done()) return true;
        if (GetTickCount64() > end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// The X server's own keyboard and mouse, through xdotool ("keydown s",
// "mouseup 1"): under Wine only such input gives a key or a button its true
// state, and only once a window's thread has read the event, so the caller
// waits for the state it asked for (a Unix program started from Wine cannot be
// waited for). False when xdotool did not start.
bool xdotool(const std::wstring& arguments);
// Whether the build found xdotool.
bool haveXdotool();

// Lets the outside take a screenshot: creates NAME.ready in the folder and
// waits for NAME.done; false when no answer came. Nothing happens (true) when no
// folder was given.
[[nodiscard]] bool screenshot(const std::wstring& folder, const std::wstring& name, DWORD ms);

std::vector<char> fileBytes(const std::wstring& path);

// A window's client area as it shows now, copied from the window's own device
// context: 0x00RRGGBB values, top row first; no values when it could not be
// copied.
struct ClientImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> bits;
    // The value at (x, y); `outside` beyond the image or when none was copied.
    static constexpr uint32_t outside = 0xFFFFFFFFu;
    uint32_t at(LONG x, LONG y) const;
    // The most common value of r's pixels (what a text or a control there is
    // drawn on); `outside` when r holds none.
    uint32_t mostCommon(const RECT& r) const;
    // The ink of r: its pixels unlike r's most common value (what a text there
    // is drawn on). The first and last columns holding ink, -1 for both when
    // none does, and the ink value furthest from that ground: a text's own
    // colour where its glyphs cover a whole pixel, past their smoothed edges.
    struct Ink {
        LONG first = -1;
        LONG last = -1;
        uint32_t value = outside;
    };
    Ink ink(const RECT& r) const;
};
ClientImage copyClient(HWND window);

} // namespace velktest
