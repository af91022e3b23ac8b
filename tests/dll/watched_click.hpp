#pragma once
// A click on the editor that may enter a modal loop (a box, a dialog, a menu),
// made while a second thread watches this process's boxes, dialogs and menus:
// the one window the click should bring up is answered from there, anything
// else is noted and cancelled, and a loop still running once the test's budget
// is spent is cancelled too, so that the click returns and the test fails
// saying what happened instead.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/geometry.hpp"
#include "tests/support/window_probe.hpp"

namespace velktest {

// The window class of popup menus.
constexpr wchar_t menuClass[] = L"#32768";

// What showed while a click ran.
struct Shown {
    bool answered = false;           // the window wanted, answered
    std::vector<std::string> others; // every other box, dialog or menu, cancelled
    std::string cancelledBecause;    // why everything shown was cancelled: the click had not returned
    std::string words() const;
};

// The one window a click is meant to bring up, and its answer.
struct Wanted {
    const char* name;                                  // "save dialog"
    std::function<bool(HWND)> recognises;              // a box is never the dialog wanted
    std::function<void(HWND, const Deadline&)> answer; // posts the choice and the OK, by the deadline
    const wchar_t* windowClass = dialogClass;          // or menuClass
};

// A left click at `at` while a second thread watches this process's
// dialog-class windows and menus until the click returns (the test's thread is
// inside a modal loop then), waking every 20 ms: the first window that `wanted`
// recognises is answered, when one is given; any other is noted and cancelled.
// Half the patience after the click, or once the test's deadline has passed,
// everything shown is cancelled, so that the click returns. A modal loop that
// still runs a whole patience after the click ignored the cancels: nothing can
// end it but the end of the program, which the watcher brings about after
// saying what never ended.
Shown clickWatched(HWND window, palmtone::Point at, const Wanted* wanted, const Deadline& test);

// The middle of a region of the editor, where a click on it lands.
palmtone::Point centre(const palmtone::Rect& r);

// The same watch around any gesture that may enter a modal loop (`what` names
// it in a failure message, "the move that starts the drag").
Shown watched(const std::function<void()>& act, const std::string& what, const Wanted* wanted,
              const Deadline& test);

// What a click that should have brought up `wanted` did instead, or nothing
// when it was answered and nothing else showed.
std::string clickFailure(const Shown& shown, const std::string& what, const char* wanted);

// Whether a dialog shows as the host's window's own: owned by the host's
// top-level frame, which it keeps disabled while it shows, so that the frame
// neither takes clicks behind it nor comes in front of it. Empty when so; else
// what its user meets instead, naming the dialog (`name`: "save dialog").
// Read from the watching thread while the dialog shows.
std::string ownedByFrame(HWND dialog, HWND frame, const std::string& name);

} // namespace velktest
