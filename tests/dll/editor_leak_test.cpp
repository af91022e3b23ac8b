// A thousand opens and closes of the built DLL's editor, painted now and then
// and now and then opened again over the open one, leave nothing behind: every
// GDI object, device context, window, timer, class registration, OLE
// initialisation and drop registration the DLL makes is undone. The DLL's own
// import table is patched to count the pairs (Wine's GetGuiResources always
// answers 0, so it is checked too but proves nothing here). The same holds in
// a host whose UI thread is in the multithreaded apartment, where OLE cannot
// start: the editor opens without its OLE drop target, takes the shell's drops,
// and closes clean.
#include <windows.h>

#include <ole2.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "tests/dll/plugin_fixture.hpp"
#include "tests/dll/shell_drop.hpp"
#include "tests/support/window_probe.hpp"
#include "tools/vst-host/editor_frame.hpp"
#include "tools/vst-host/import_patch.hpp"

namespace dlltest {
namespace {

// Each import with the resource it makes ("+") or undoes ("-").
const std::vector<vsthost::Watched>& resourceCalls() {
    static const std::vector<vsthost::Watched> table = {
        {"CreateFontW", "+gdi object"},
        {"CreateSolidBrush", "+gdi object"},
        {"CreatePen", "+gdi object"},
        {"CreateCompatibleBitmap", "+gdi object"},
        {"DeleteObject", "-gdi object"},
        {"CreateCompatibleDC", "+memory dc"},
        {"DeleteDC", "-memory dc"},
        {"GetDC", "+screen dc"},
        {"ReleaseDC", "-screen dc"},
        {"BeginPaint", "+paint"},
        {"EndPaint", "-paint"},
        {"CreateWindowExW", "+window"},
        {"DestroyWindow", "-window"},
        {"SetTimer", "+timer"},
        {"KillTimer", "-timer"},
        {"RegisterClassExW", "+class"},
        {"UnregisterClassW", "-class"},
        {"OleInitialize", "+ole"},
        {"OleUninitialize", "-ole"},
        {"RegisterDragDrop", "+drop target"},
        {"RevokeDragDrop", "-drop target"},
        {"DragAcceptFiles", "=shell drops"},
    };
    return table;
}

// Resources made less resources undone, and resources made, by kind.
struct Tally {
    std::map<std::string, int64_t> balance, made;
};

Tally tally(const vsthost::ImportCounter& counter, const std::vector<uint64_t>& calls) {
    Tally t;
    for (size_t i = 0; i < counter.size(); ++i) {
        const std::string kind = counter.slot(i).kind;
        const int64_t n = static_cast<int64_t>(calls[i]);
        if (kind[0] == '+') {
            t.balance[kind.substr(1)] += n;
            t.made[kind.substr(1)] += n;
        } else if (kind[0] == '-') {
            t.balance[kind.substr(1)] -= n;
        }
    }
    return t;
}

TEST(EditorLeaks, AThousandOpensAndClosesLeaveNothingBehind) {
    vsthost::Host host(library());
    host.start();
    host.keepAudio(false);
    vsthost::EditorFrame frame(host);
    vsthost::ImportCounter counter(vsthost::moduleOf(reinterpret_cast<const void*>(library().entry())),
                                   resourceCalls());
    const DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    const DWORD userBefore = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);

    std::vector<uint64_t> calls;
    vsthost::countDuring(counter, calls, [&] {
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(frame.open(), 1) << "open " << i;
            // A host that opens again over the open editor: the open one goes first.
            if (i % 100 == 0) {
                ASSERT_EQ(frame.open(), 1) << "open " << i << " again, over the open editor";
            }
            if (i % 50 == 0) {
                vsthost::sendKey(frame.editor(), WM_KEYDOWN, 'A');
                UpdateWindow(frame.editor());
                host.process(512);
            }
            ASSERT_EQ(frame.close(), 1);
        }
        frame.drain();
    });

    auto [balance, made] = tally(counter, calls);
    // Every open makes each of these at least once; the paints (one open in 50) the rest.
    const std::map<std::string, int64_t> least = {
        {"gdi object", 1000}, {"screen dc", 1000},   {"window", 1000},  {"timer", 1000}, {"class", 1000},
        {"ole", 1000},        {"drop target", 1000}, {"memory dc", 20}, {"paint", 20}};
    for (const auto& [resource, minimum] : least) {
        EXPECT_GE(made[resource], minimum) << resource;
        EXPECT_EQ(balance[resource], 0)
            << resource << " left behind: " << vsthost::describeCalls(counter, calls);
    }
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdiBefore);
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), userBefore);
}

// Faults the processor raised on this thread while armed (a null pointer read,
// an illegal instruction), caught or not: Wine, like some Windows versions,
// swallows a fault in a window procedure called back from a system call, such
// as DestroyWindow's WM_DESTROY, and the rest of the procedure is skipped in
// silence.
class FaultWatch {
  public:
    FaultWatch() : handler_(AddVectoredExceptionHandler(1, &seen)) { thread_ = GetCurrentThreadId(); }
    ~FaultWatch() {
        RemoveVectoredExceptionHandler(handler_);
        thread_ = 0;
    }
    FaultWatch(const FaultWatch&) = delete;
    FaultWatch& operator=(const FaultWatch&) = delete;
    // "" when none came since the last call; else its code and address.
    std::string taken() {
        char text[64] = "";
        if (const DWORD code = code_.exchange(0))
            std::snprintf(text, sizeof text, "exception 0x%08lx at %p", code, address_.load());
        return text;
    }

  private:
    static LONG WINAPI seen(EXCEPTION_POINTERS* e) {
        const DWORD code = e->ExceptionRecord->ExceptionCode;
        const bool fault = code == EXCEPTION_ACCESS_VIOLATION || code == EXCEPTION_ILLEGAL_INSTRUCTION ||
                           code == EXCEPTION_PRIV_INSTRUCTION || code == EXCEPTION_INT_DIVIDE_BY_ZERO ||
                           code == EXCEPTION_STACK_OVERFLOW;
        if (fault && GetCurrentThreadId() == thread_.load()) {
            address_ = e->ExceptionRecord->ExceptionAddress;
            code_ = code;
        }
        return EXCEPTION_CONTINUE_SEARCH;
    }
    static inline std::atomic<DWORD> thread_{0}, code_{0};
    static inline std::atomic<void*> address_{nullptr};
    void* handler_;
};

// Calls made so far through the counter's slots for one imported function.
uint64_t callsOf(const vsthost::ImportCounter& counter, const char* function) {
    uint64_t calls = 0;
    for (size_t i = 0; i < counter.size(); ++i)
        if (counter.slot(i).function == function) calls += counter.calls(i);
    return calls;
}

TEST(EditorLeaks, InAMultithreadedHostTheEditorTakesShellDropsAndClosesClean) {
    const velktest::Deadline deadline;
    constexpr int opens = 3;
    vsthost::Host host(library());
    host.start();
    host.keepAudio(false);
    vsthost::ImportCounter counter(vsthost::moduleOf(reinterpret_cast<const void*>(library().entry())),
                                   resourceCalls());
    std::vector<uint64_t> calls;
    // The host's UI thread, in the multithreaded apartment before the editor opens.
    std::thread ui([&] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(OleInitialize(nullptr), RPC_E_CHANGED_MODE) << "OLE started in the multithreaded apartment";
        {
            vsthost::EditorFrame frame(host);
            FaultWatch faults;
            vsthost::countDuring(counter, calls, [&] {
                for (int i = 0; i < opens; ++i) {
                    const uint64_t paints = callsOf(counter, "BeginPaint");
                    ASSERT_EQ(frame.open(), 1) << "open " << i;
                    EXPECT_EQ(faults.taken(), "")
                        << "a fault while opening the editor (opcode 14) where OLE cannot start";
                    EXPECT_TRUE(acceptsShellDrops(frame.editor()))
                        << "the editor's window does not accept the shell's drops (no DragAcceptFiles)";
                    if (i == 0) {
                        const std::wstring wave =
                            velktest::windowsPath(VELK_SOURCE_DIR "/payload/VELK_Bell_C4.wav");
                        SendMessageW(frame.editor(), WM_DROPFILES,
                                     reinterpret_cast<WPARAM>(shellDrop({wave})), 0);
                        EXPECT_TRUE(velktest::pumpUntil([&] { return host.getParameter(sonido) == 1.0f; },
                                                        velktest::millisecondsLeft(deadline)))
                            << "the dropped WAV never became the sound";
                        EXPECT_EQ(faults.taken(), "")
                            << "a fault while taking a shell drop where OLE cannot start";
                    }
                    // Each window opened paints before it closes, so that the paint's
                    // resources are counted too.
                    EXPECT_TRUE(velktest::pumpUntil([&] { return callsOf(counter, "BeginPaint") > paints; },
                                                    velktest::millisecondsLeft(deadline)))
                        << "the editor never painted after open " << i;
                    ASSERT_EQ(frame.close(), 1) << "close " << i;
                    EXPECT_EQ(faults.taken(), "")
                        << "a fault while closing the editor (opcode 15) where OLE cannot start";
                }
                frame.drain();
            });
        }
        CoUninitialize();
    });
    ui.join();

    auto [balance, made] = tally(counter, calls);
    for (const char* resource :
         {"gdi object", "screen dc", "window", "timer", "class", "memory dc", "paint"}) {
        EXPECT_GE(made[resource], opens) << resource;
        EXPECT_EQ(balance[resource], 0)
            << resource << " left behind: " << vsthost::describeCalls(counter, calls);
    }
    // OLE was tried at every open and, never started, never ended; no target was registered.
    EXPECT_EQ(made["ole"], opens);
    EXPECT_EQ(balance["ole"], opens) << vsthost::describeCalls(counter, calls);
    EXPECT_EQ(made["drop target"], 0);
    EXPECT_EQ(balance["drop target"], 0);
}

} // namespace
} // namespace dlltest
