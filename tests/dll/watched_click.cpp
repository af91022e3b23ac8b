/*
 * Runs a gesture that may enter a modal loop while a second thread polls this process's
 * dialog-class windows and popup menus every 20 ms. The first window the Wanted recognises is
 * answered, every other is labelled and cancelled, and once half the patience or the test's
 * deadline has passed everything is cancelled so that the gesture returns. Only the watcher writes
 * the returned Shown, and the caller reads it after the join. The other functions turn a Shown, or
 * a dialog's owner and frame, into a failure message that is empty when all went as wanted.
 */
#include "tests/dll/watched_click.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>

#include "plugin/text/text.hpp"
#include "tools/vst-host/editor_frame.hpp"

namespace velktest {

namespace {

// Whether a class names popup menus, which an Escape cancels; any other class
// watched is a dialog's, which IDCANCEL cancels.
bool isMenu(const wchar_t* windowClass) {
    return std::wstring(windowClass) == menuClass;
}

// A box's caption and text, for a failure message, read within ms.
std::string boxWords(HWND box, DWORD ms) {
    const Box read = readBox(box, ms);
    return palmtone::utf8(L"\"" + read.caption + L"\" \"" + read.text + L"\"");
}

} // namespace

// Each note is prefixed by a space so that the result can follow a colon directly; it is empty
// when nothing else showed.
std::string Shown::words() const {
    std::string all;
    for (const std::string& o : others)
        all += " " + o;
    return all;
}

Shown watched(const std::function<void()>& act, const std::string& what, const Wanted* wanted,
              const Deadline& test) {
    Shown shown; // written by the watcher, read once it has ended
    // Manual-reset and unsignalled: setting it once, after act returns, makes every later wait of
    // the watcher return at once.
    const HANDLE returned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread watcher([&] {
        std::map<HWND, std::string> seen;       // with what each is, for a failure message
        const Deadline click;                   // past it, the modal loop ignored every cancel
        const Deadline answering{patience / 2}; // past it, everything shown is cancelled
        do {
            // The test's thread is still inside the modal loop here, so act and the join would
            // never return: the watcher lists every window still open, by the label it got when
            // first seen, and ends the process with exit code 1.
            if (click.passed()) {
                std::string open;
                for (const bool menu : {false, true})
                    for (HWND d : windowsOf(GetCurrentProcessId(), menu ? menuClass : dialogClass))
                        open += " " + (seen.count(d) ? seen[d] : std::string(menu ? "a menu" : "a box"));
                std::fprintf(stderr,
                             "%s:%d: Failure\n%s never returned: its modal loop ran on "
                             "%lld s, despite the cancels; open:%s\n",
                             __FILE__, __LINE__, what.c_str(), static_cast<long long>(patience.count()),
                             open.empty() ? " no box, dialog or menu" : open.c_str());
                std::fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 1);
            }
            // Only the first reason is kept; from then on no answer is given, and every window
            // still open is cancelled again on each pass.
            if (shown.cancelledBecause.empty() && answering.passed())
                shown.cancelledBecause =
                    "it had not returned after " + std::to_string(patience.count() / 2) + " s;";
            if (shown.cancelledBecause.empty() && test.passed())
                shown.cancelledBecause = "the test's deadline had passed;";
            for (const bool menu : {false, true}) {
                for (HWND d : windowsOf(GetCurrentProcessId(), menu ? menuClass : dialogClass)) {
                    // A handle is fresh on the first pass that lists it; its label is written then
                    // and never changes.
                    const bool fresh = !seen.count(d);
                    const bool isWanted =
                        wanted && isMenu(wanted->windowClass) == menu && wanted->recognises(d);
                    if (fresh) {
                        seen[d] = isWanted ? std::string("a ") + wanted->name
                                  : menu   ? std::string("a menu")
                                           : "a box " + boxWords(d, millisecondsLeft(click));
                    }
                    // Only the first recognised window is answered, and only before any cancel
                    // reason; its deadline is the earlier of the answering deadline and the
                    // test's, and continue spares it the cancel below.
                    if (fresh && isWanted && !shown.answered && shown.cancelledBecause.empty()) {
                        wanted->answer(d, Deadline(std::min(answering.left(), test.left())));
                        shown.answered = true;
                        continue;
                    }
                    if (fresh)
                        shown.others.push_back(isWanted ? std::string("another ") + wanted->name : seen[d]);
                    // A fresh unwanted window is cancelled at once; once a reason is set or
                    // anything unwanted has shown, every window listed, the answered one included,
                    // gets the cancel again on every pass until the gesture returns.
                    if (fresh || !shown.cancelledBecause.empty() || !shown.others.empty()) {
                        if (menu)
                            PostMessageW(d, WM_KEYDOWN, VK_ESCAPE, 0);
                        else
                            PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                    }
                }
            }
        } while (WaitForSingleObject(returned, 20) == WAIT_TIMEOUT);
    });
    act();
    SetEvent(returned);
    watcher.join();
    // Closed only after the join, so the watcher never waits on a closed handle.
    CloseHandle(returned);
    return shown;
}

// Integer halves, rounded down: pad 0's {296, 385, 373, 426} gives (334, 405).
palmtone::Point centre(const palmtone::Rect& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

Shown clickWatched(HWND window, palmtone::Point at, const Wanted* wanted, const Deadline& test) {
    return watched([&] { vsthost::click(window, at.x, at.y); },
                   "the click at (" + std::to_string(at.x) + ", " + std::to_string(at.y) + ")", wanted, test);
}

std::string clickFailure(const Shown& shown, const std::string& what, const char* wanted) {
    // A cancel reason comes first: the gesture ran too long, whatever else showed. Without one,
    // any other window showing is the failure; with neither, the result is empty.
    if (!shown.cancelledBecause.empty())
        return "the " + what + " had not ended: " + shown.cancelledBecause +
               (shown.answered ? std::string(" the ") + wanted + " was answered;" : std::string()) +
               shown.words();
    if (!shown.others.empty())
        return (shown.answered ? std::string("after the ") + wanted + ", more showed:"
                               : std::string("no ") + wanted + " showed, but instead:") +
               shown.words();
    return {};
}

std::string ownedByFrame(HWND dialog, HWND frame, const std::string& name) {
    // GW_OWNER gives the owner window, or null for an unowned one, which the message reports as no
    // window.
    const HWND owner = GetWindow(dialog, GW_OWNER);
    if (owner != frame) {
        char handles[80];
        std::snprintf(handles, sizeof handles, "%p, not by the host's window %p", static_cast<void*>(owner),
                      static_cast<void*>(frame));
        return "the " + name + " is owned by " + (owner ? std::string(handles) : "no window") +
               ": the host's window stays usable behind it, and can cover it";
    }
    // Ownership alone is not enough: the frame must also be disabled while the dialog shows.
    if (IsWindowEnabled(frame)) return "the host's window stays enabled behind the " + name;
    return {};
}

} // namespace velktest
