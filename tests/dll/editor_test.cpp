// The built plug-in's editor in the project's host, as a musician uses it: the
// window opened by opcode 14 inside a host frame, keys, pads, the volume and the
// transport driven by window messages, audio blocks between them, the real
// boxes, menus (a submenu too), open and save dialogs answered from a second
// thread, and chord keys let go by real input inside a menu and a drag. What
// the host receives (MIDI, automation), what the dialogs offer and who owns
// them, the files saved, and the menus gone once closed are checked.
#include <windows.h>

#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "chords/midi_file_drag_win32.hpp"
#include "editor/regions.hpp"
#include "plugin/text/text.hpp"
#include "tests/dll/editor_pixels.hpp"
#include "tests/dll/plugin_fixture.hpp"
#include "tests/dll/shell_drop.hpp"
#include "tests/dll/watched_click.hpp"
#include "tests/support/file_check.hpp"
#include "tests/support/window_probe.hpp"
#include "tools/vst-host/editor_frame.hpp"

// The saved takes of this program, read back by read_midi.py.
const char* const velktest::readbackFolder = TAKE_READBACK_DIR;

namespace dlltest {
namespace {

using velktest::xdotool;
using vsthost::OutputMidi;

// Any window of the class watched: the one a click should bring up.
bool anyWindow(HWND) {
    return true;
}

// The system's open and save dialogs, known by their file-name field.
bool isFileDialog(HWND d) {
    return GetDlgItem(d, velktest::saveDialogFileName) != nullptr;
}

// What an open or save dialog showed before it was answered: whom it belongs
// to (empty when the host's frame, else what is wrong) and the file type it offers.
struct FileDialogSeen {
    std::string owned;
    std::wstring fileType;
};

// Reads `seen` from the open or save dialog `d`, then answers it with `name`.
void answerFileDialog(HWND d, const velktest::Deadline& by, HWND frame, const std::string& what,
                      const std::wstring& name, FileDialogSeen& seen) {
    seen.owned = velktest::ownedByFrame(d, frame, what);
    seen.fileType =
        velktest::text(GetDlgItem(d, velktest::saveDialogFileType), velktest::millisecondsLeft(by));
    SetDlgItemTextW(d, velktest::saveDialogFileName, name.c_str());
    PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

// Dispatches this thread's messages until one posted now comes back out of
// its queue: every message posted before it (a deferred drop's, say) has been
// handled by then. False when that took more than ms.
bool handledPostedSoFar(DWORD ms) {
    const UINT marker = RegisterWindowMessageW(L"VelkTestPostedSoFar");
    if (!PostThreadMessageW(GetCurrentThreadId(), marker, 0, 0)) return false;
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.hwnd == nullptr && msg.message == marker) return true;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (GetTickCount64() > end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

class EditorTest : public PluginTest {
  protected:
    void SetUp() override {
        PluginTest::SetUp();
        host->keepAudio(false);
        frame = std::make_unique<vsthost::EditorFrame>(*host);
        ASSERT_EQ(frame->open(), 1);
        editor = frame->editor();
        ASSERT_NE(editor, nullptr);
        UpdateWindow(editor); // the first paint registers the clickable regions
    }
    void TearDown() override {
        frame.reset();
        PluginTest::TearDown();
    }

    // The MIDI the host received since the last call.
    std::vector<OutputMidi> newMidi() {
        std::vector<OutputMidi> all = sentMidi(*host);
        std::vector<OutputMidi> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }
    void key(UINT message, UINT vk) { vsthost::sendKey(editor, message, vk); }
    void press(int x, int y) { vsthost::sendMouse(editor, WM_LBUTTONDOWN, x, y, MK_LBUTTON); }
    void release(int x, int y) { vsthost::sendMouse(editor, WM_LBUTTONUP, x, y); }
    void clickAt(int x, int y) {
        press(x, y);
        release(x, y);
    }
    // A click at (x, y) whose modal loop `wanted` answers from a second
    // thread, anything else that shows cancelled (clickWatched). True when
    // the window wanted was answered and the click returned with nothing else
    // shown; else the test has failed, saying what happened.
    bool clickAnswered(int x, int y, const velktest::Wanted& wanted) {
        const velktest::Shown shown = velktest::clickWatched(editor, {x, y}, &wanted, deadline);
        const std::string failure = velktest::clickFailure(
            shown, "click at (" + std::to_string(x) + ", " + std::to_string(y) + ")", wanted.name);
        if (!failure.empty())
            ADD_FAILURE() << failure;
        else if (!shown.answered)
            ADD_FAILURE() << "no " << wanted.name << " showed";
        return shown.answered && failure.empty();
    }
    int64_t at() const { return host->position(); }
    // Places the real pointer at a point of the screen and waits until it
    // reads there: Wine polls the real pointer, whoever set it. False when it
    // never read there.
    bool pointerAt(POINT screen) {
        SetCursorPos(screen.x, screen.y);
        return velktest::pumpUntil(
            [&] {
                POINT now{};
                return GetCursorPos(&now) && now.x == screen.x && now.y == screen.y;
            },
            velktest::millisecondsLeft(deadline));
    }
    // The real pointer in the screen's bottom-right corner, beyond the host's
    // frame and any menu the editor opens: a popup menu moves its selection
    // to the item under the pointer, wherever the test before left it.
    bool pointerAway() {
        return pointerAt({GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1});
    }

    // One budget for all the waits of a test, its tear-down's included.
    const velktest::Deadline deadline;
    std::unique_ptr<vsthost::EditorFrame> frame;
    HWND editor = nullptr;

  private:
    size_t seen_ = 0;
};

// The process's current folder.
std::wstring currentFolder() {
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    return folder;
}

std::vector<OutputMidi> chord(int64_t time, std::initializer_list<int> notes, bool on) {
    std::vector<OutputMidi> out;
    for (int n : notes)
        out.push_back({time, static_cast<uint8_t>(on ? 0x90 : 0x80), static_cast<uint8_t>(n),
                       static_cast<uint8_t>(on ? 100 : 0)});
    return out;
}

TEST_F(EditorTest, ComputerKeysAndPadsPlayWholeChordsAtTheNextBlock) {
    host->setParameter(acordes, normalised(acordes, 0)); // triads
    key(WM_KEYDOWN, 'D');
    host->process(512);
    EXPECT_TRUE(sameMidi(newMidi(), chord(0, {64, 67, 71}, true)));
    key(WM_KEYUP, 'D');
    host->process(512);
    EXPECT_TRUE(sameMidi(newMidi(), chord(512, {64, 67, 71}, false)));

    // Pad V (G) held with the mouse.
    press(628 + 30, 400);
    host->process(512);
    EXPECT_TRUE(sameMidi(newMidi(), chord(1024, {67, 71, 74}, true)));
    release(628 + 30, 400);
    host->process(512);
    EXPECT_TRUE(sameMidi(newMidi(), chord(1536, {67, 71, 74}, false)));
}

TEST_F(EditorTest, FocusLossAndTheEditorsCloseReleaseHeldKeys) {
    host->setParameter(acordes, normalised(acordes, 0));
    key(WM_KEYDOWN, 'A');
    host->process(512);
    newMidi();
    SendMessageW(editor, WM_KILLFOCUS, 0, 0);
    host->process(512);
    EXPECT_TRUE(sameMidi(newMidi(), chord(512, {60, 64, 67}, false)));

    key(WM_KEYDOWN, 'F');
    host->process(512);
    newMidi();
    EXPECT_EQ(frame->close(), 1);
    EXPECT_EQ(frame->editor(), nullptr);
    host->process(512);
    EXPECT_TRUE(sameMidi(newMidi(), chord(1536, {65, 69, 72}, false)));
}

TEST_F(EditorTest, TheVolumeSliderIsAnEditGestureForTheHost) {
    host->clearLog();
    press(700, 50);
    vsthost::sendMouse(editor, WM_MOUSEMOVE, 768, 50, MK_LBUTTON);
    vsthost::sendMouse(editor, WM_MOUSEMOVE, 900, 50, MK_LBUTTON);
    release(900, 50);
    std::vector<float> values;
    int begins = 0, ends = 0;
    for (const vsthost::HostCall& c : host->calls()) {
        if (c.index != volumen) continue;
        if (c.opcode == 43) ++begins;
        if (c.opcode == 44) ++ends;
        if (c.opcode == 0) values.push_back(c.option);
    }
    EXPECT_EQ(values, (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(begins, 3);
    EXPECT_EQ(ends, 3);
    EXPECT_FLOAT_EQ(host->getParameter(volumen), 1.0f);
}

// The count-in runs three seconds of audio and the take starts at its last
// sample: a chord held through it enters the take there, at tick 0, and a note
// played 9600 samples (0.4 beats at 120 BPM) later lands at tick 384.
TEST_F(EditorTest, SpaceCountsInThenTheTakeIsRecordedStoppedAndSaved) {
    host->setParameter(acordes, normalised(acordes, 0));
    key(WM_KEYDOWN, 'A'); // C major, held through the count-in
    key(WM_KEYDOWN, VK_SPACE);
    key(WM_KEYUP, VK_SPACE);
    const int64_t countInEnd = at() + 3 * 48000;
    // Blocks of 512 up to the one holding sample t; t's offset in it.
    auto runTo = [&](int64_t t) {
        while (at() + 512 <= t)
            host->process(512);
        return static_cast<int32_t>(t - at());
    };
    host->sendEvents({{runTo(countInEnd + 9600), 0x90, 69, 100}}); // A minor
    host->process(512);
    host->sendEvents({{runTo(countInEnd + 24000), 0x80, 69, 0}}); // one beat in
    host->process(512);
    // Editor events act at a block's first sample: release A on a block start
    // that is a whole number of ticks (25 samples) after the take's start.
    const int64_t release = ((countInEnd + 30000) / 12800 + 1) * 12800;
    ASSERT_EQ(runTo(release), 0);
    key(WM_KEYUP, 'A');
    host->process(512);
    const uint32_t releaseTick = static_cast<uint32_t>((release - countInEnd) / 25);

    clickAt(297 + 50, 520); // "Detener"
    host->process(512);
    UpdateWindow(editor);

    const std::wstring folder = velktest::windowsPath(VELK_BINARY_DIR "/tests/dll/editor-saves");
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring typed = folder + L"\\take"; // the name as its user types it, without ".mid"
    const std::wstring path = typed + L".mid";
    DeleteFileW(path.c_str());
    DeleteFileW(typed.c_str());
    const std::wstring hostsFolder = currentFolder();
    FileDialogSeen seen;
    auto save = [&](HWND d, const velktest::Deadline& by) {
        answerFileDialog(d, by, frame->frame(), "save dialog", typed, seen);
    };
    ASSERT_TRUE(clickAnswered(724 + 100, 599, {"save dialog", isFileDialog, save})); // "Guardar archivo .mid"
    EXPECT_TRUE(seen.owned.empty()) << seen.owned;
    EXPECT_EQ(seen.fileType, L"MIDI (*.mid)") << "the file type the save dialog offers";
    EXPECT_TRUE(GetFileAttributesW(typed.c_str()) == INVALID_FILE_ATTRIBUTES)
        << "the name typed without \".mid\" was saved as typed, without its extension";
    const std::vector<char> saved = velktest::fileBytes(path);
    const std::vector<uint8_t> bytes(saved.begin(), saved.end());
    ASSERT_FALSE(bytes.empty()) << "nothing saved as take.mid";
    velktest::expectSmf("editor_saved_take", bytes, 500000,
                        {{0, true, 60, 0, 100},
                         {0, true, 64, 0, 100},
                         {0, true, 67, 0, 100},
                         {384, true, 69, 0, 100},
                         {384, true, 72, 0, 100},
                         {384, true, 76, 0, 100},
                         {960, false, 69, 0, 0},
                         {960, false, 72, 0, 0},
                         {960, false, 76, 0, 0},
                         {releaseTick, false, 60, 0, 0},
                         {releaseTick, false, 64, 0, 0},
                         {releaseTick, false, 67, 0, 0}});

    // Saved again onto that file, with other bytes in it by then: the dialog
    // asks before replacing it, and a Yes replaces it with the take.
    {
        std::ofstream old(path.c_str(), std::ios::binary | std::ios::trunc);
        old << "old";
    }
    std::string asked; // what went wrong with the question, when anything did
    auto saveOver = [&](HWND d, const velktest::Deadline& by) {
        SetDlgItemTextW(d, velktest::saveDialogFileName, path.c_str());
        PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        // The question is a box the dialog owns, answered here before the
        // watch would take it for a box of its own.
        HWND box = nullptr;
        velktest::waitUntil(
            [&] {
                for (HWND w : velktest::windowsOf(GetCurrentProcessId(), velktest::dialogClass))
                    if (GetWindow(w, GW_OWNER) == d) box = w;
                return box || !IsWindow(d);
            },
            velktest::millisecondsLeft(by));
        if (!box)
            asked = IsWindow(d) ? "the save dialog neither asked nor closed"
                                : "the save dialog replaced take.mid without asking first";
        else if (!velktest::answer(velktest::readBox(box, velktest::millisecondsLeft(by)), IDYES,
                                   velktest::millisecondsLeft(by)))
            asked = "the question whether to replace take.mid stayed open after Yes";
    };
    ASSERT_TRUE(clickAnswered(724 + 100, 599, {"save dialog", isFileDialog, saveOver}));
    EXPECT_TRUE(asked.empty()) << asked;
    EXPECT_TRUE(velktest::fileBytes(path) == saved)
        << "the Yes did not replace the old take.mid with the take";
    EXPECT_EQ(currentFolder(), hostsFolder) << "the save dialog changed the host's current folder";
    SetCurrentDirectoryW(hostsFolder.c_str()); // the tests after this one in the host's own
}

TEST_F(EditorTest, TheGuideIsAnInformationBoxOwnedByTheHostsWindow) {
    std::wstring caption, text;
    HWND owner = nullptr;
    bool icon = false;
    auto read = [&](HWND b, const velktest::Deadline& by) {
        const velktest::Box found = velktest::readBox(b, velktest::millisecondsLeft(by));
        owner = GetWindow(b, GW_OWNER);
        caption = found.caption;
        text = found.text;
        for (HWND child : velktest::children(b))
            if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0)) ==
                       LoadIconW(nullptr, IDI_INFORMATION);
        EXPECT_TRUE(velktest::answer(found, IDOK, velktest::millisecondsLeft(by)))
            << "the guide box stayed open after OK";
    };
    ASSERT_TRUE(clickAnswered(900, 40, {"guide box", anyWindow, read}));
    EXPECT_EQ(owner, frame->frame()) << "the box is owned by the host's window";
    EXPECT_EQ(caption, L"VELK beta - Guia");
    EXPECT_EQ(text.substr(0, 30), L"UNA TECLA = UN ACORDE COMPLETO");
    EXPECT_EQ(text.size(), 1716u);
    EXPECT_TRUE(icon);
}

// An item of a popup menu as it shows: its text, its check mark, whether it is
// selected, and how many items its submenu holds (-1: it has none).
struct ShownItem {
    std::wstring text;
    bool checked = false;
    bool selected = false;
    int submenuItems = -1;
};

std::vector<ShownItem> itemsOf(HMENU menu) {
    std::vector<ShownItem> items;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        ShownItem item;
        wchar_t buffer[64] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), buffer, 64, MF_BYPOSITION);
        item.text = buffer;
        const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        item.checked = (state & MF_CHECKED) != 0;
        item.selected = (state & MF_HILITE) != 0;
        if (HMENU sub = GetSubMenu(menu, i)) item.submenuItems = GetMenuItemCount(sub);
        items.push_back(std::move(item));
    }
    return items;
}

// The menu a popup menu's window shows, asked of the window's thread; null when
// it did not answer by the deadline.
HMENU menuShownBy(HWND window, const velktest::Deadline& by) {
    DWORD_PTR menu = 0;
    if (!SendMessageTimeoutW(window, MN_GETHMENU, 0, 0, SMTO_NORMAL, velktest::millisecondsLeft(by), &menu))
        return nullptr;
    return reinterpret_cast<HMENU>(menu);
}

// The position of the selected item, -1 when none is.
int selectedItem(const std::vector<ShownItem>& items) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].selected) return static_cast<int>(i);
    return -1;
}

// A popup menu and every submenu below it, as its window shows them.
std::vector<HMENU> menuAndSubmenus(HMENU menu) {
    std::vector<HMENU> all;
    if (menu) all.push_back(menu);
    for (size_t i = 0; i < all.size(); ++i)
        for (int k = 0; k < GetMenuItemCount(all[i]); ++k)
            if (HMENU sub = GetSubMenu(all[i], k)) all.push_back(sub);
    return all;
}

// What is left of a menu once it has closed: empty when neither it nor any of
// its submenus exists any more. Else each open leaves them behind, and in a
// long session menus stop opening.
std::string leftAfterClosing(const std::string& name, const std::vector<HMENU>& shown) {
    if (shown.empty()) return "the " + name + " was never read as it showed";
    const bool menuLeft = IsMenu(shown[0]);
    size_t submenusLeft = 0;
    for (size_t i = 1; i < shown.size(); ++i)
        submenusLeft += IsMenu(shown[i]) ? 1 : 0;
    if (!menuLeft && submenusLeft == 0) return {};
    std::string left = "the " + name + (menuLeft ? " still exists after it closed" : " closed");
    if (shown.size() > 1)
        left += (menuLeft ? ", and " : ", but ") + std::to_string(submenusLeft) + " of its " +
                std::to_string(shown.size() - 1) + " submenus still exist";
    return left + ": every open leaks menus, until none opens any more";
}

TEST_F(EditorTest, TheOctaveMenuOpensUnderItsFieldShowsItsCheckMarkAndSetsTheChoice) {
    // The host's frame well away from the screen's top-left, so that the
    // editor's client coordinates are not its screen coordinates.
    ASSERT_TRUE(
        SetWindowPos(frame->frame(), nullptr, 160, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    POINT origin{0, 0};
    ClientToScreen(editor, &origin);
    ASSERT_TRUE(origin.x >= 100 && origin.y >= 100)
        << "the editor lies at " << origin.x << ", " << origin.y << " on the screen, too near its top-left";
    const palmtone::Rect field = boxOf(sceneOf(palmtone::View{}), palmtone::Field, octava).rect;
    POINT under{field.left, field.bottom}; // the field's bottom-left on the screen
    ClientToScreen(editor, &under);
    RECT shown{};
    ASSERT_TRUE(pointerAway()) << "the real pointer never reached the screen's corner, away from the menu";

    std::vector<std::wstring> items;
    int checked = -1;
    std::vector<HMENU> menus;
    auto choose = [&](HWND m, const velktest::Deadline& by) {
        const HMENU handle = menuShownBy(m, by);
        menus = menuAndSubmenus(handle);
        for (const ShownItem& item : itemsOf(handle)) {
            if (item.checked) checked = static_cast<int>(items.size());
            items.push_back(item.text);
        }
        GetWindowRect(m, &shown);
        for (int i = 0; i < 5; ++i)
            PostMessageW(m, WM_KEYDOWN, VK_DOWN, 0); // down to "+2"
        PostMessageW(m, WM_KEYDOWN, VK_RETURN, 0);
    };
    host->clearLog();
    ASSERT_TRUE(clickAnswered(692 + 50, 215, {"menu", anyWindow, choose, velktest::menuClass})); // "OCTAVA"
    EXPECT_EQ(items, (std::vector<std::wstring>{L"-2", L"-1", L"0", L"+1", L"+2"}));
    EXPECT_EQ(checked, 2);
    EXPECT_FLOAT_EQ(host->getParameter(octava), 1.0f);
    EXPECT_EQ(host->calls(0).size(), 1u);
    EXPECT_TRUE(shown.left == under.x && shown.top == under.y)
        << "the menu opened at " << shown.left << ", " << shown.top << " on the screen, not at its field's "
        << "bottom-left, " << under.x << ", " << under.y;
    const std::string left = leftAfterClosing("octave menu", menus);
    EXPECT_TRUE(left.empty()) << left;
}

std::wstring payload(const wchar_t* name) {
    return velktest::windowsPath(VELK_SOURCE_DIR "/payload") + L"\\" + name;
}

// The automation values the host received for one parameter, in order.
std::vector<float> automated(const vsthost::Host& host, int32_t index) {
    std::vector<float> values;
    for (const vsthost::HostCall& c : host.calls(0))
        if (c.index == index) values.push_back(c.option);
    return values;
}

TEST_F(EditorTest, AShellDropAddsTheWavsAndLoadsTheFirst) {
    EXPECT_TRUE(acceptsShellDrops(editor))
        << "the editor's window does not accept the shell's drops (no DragAcceptFiles)";
    host->clearLog();
    const std::vector<std::wstring> files = {payload(L"VELK_Pluck_C4.wav"), payload(L"LEEME-VELK.txt"),
                                             payload(L"VELK_Bell_C4.wav")};
    SendMessageW(editor, WM_DROPFILES, reinterpret_cast<WPARAM>(shellDrop(files)), 0);
    // The deferred drop runs from the message queue.
    ASSERT_TRUE(velktest::pumpUntil([&] { return !automated(*host, sonido).empty(); },
                                    velktest::millisecondsLeft(deadline)))
        << "the dropped WAVs never changed the sound";
    EXPECT_EQ(automated(*host, sonido), std::vector<float>{1.0f});
    EXPECT_EQ(automated(*host, raizWav), std::vector<float>{normalised(raizWav, 60)});
    // The one-shot sounds now: a chord key plays it.
    key(WM_KEYDOWN, 'A');
    host->keepAudio(true);
    host->process(4800);
    EXPECT_GT(peak(host->left()), 0.01f);
    key(WM_KEYUP, 'A');
}

// An OLE drag of a WAV from another program, over the library panel: the
// drag loop reads the real pointer, so it is placed there first.
TEST_F(EditorTest, AnOleDropOnTheLibraryPanelLoadsTheWav) {
    host->clearLog();
    POINT over{100, 300};
    ClientToScreen(editor, &over);
    SetCursorPos(over.x, over.y);
    EXPECT_EQ(tamso::dragMidiFile(payload(L"VELK_Soft_C4.wav")), DRAGDROP_S_DROP);
    ASSERT_TRUE(velktest::pumpUntil([&] { return !automated(*host, sonido).empty(); },
                                    velktest::millisecondsLeft(deadline)))
        << "the WAV dropped on the library panel never changed the sound";
    EXPECT_EQ(automated(*host, sonido), std::vector<float>{1.0f});

    // Over the chord panel nothing is taken.
    host->clearLog();
    POINT chordPanel{100, 120};
    ClientToScreen(editor, &chordPanel);
    SetCursorPos(chordPanel.x, chordPanel.y);
    tamso::dragMidiFile(payload(L"VELK_Bell_C4.wav"));
    ASSERT_TRUE(handledPostedSoFar(velktest::millisecondsLeft(deadline)))
        << "the messages posted during the drag were never handled";
    EXPECT_TRUE(automated(*host, sonido).empty()) << "the WAV dropped on the chord panel was taken";
}

// "Raíz", the loaded one-shot's root note, picked as its user picks it in the
// real menu: an "Octava" submenu for each octave of the MIDI range, the one
// opened holding its notes with the root checked, and the note picked there
// the root the host is told of and shows.
TEST_F(EditorTest, TheRootMenusOctaveSubmenuHoldsItsNotesAndTheNotePickedThereIsTheRoot) {
    // A one-shot loaded, so that "Raíz" takes clicks; its root is C4.
    host->clearLog();
    SendMessageW(editor, WM_DROPFILES, reinterpret_cast<WPARAM>(shellDrop({payload(L"VELK_Pluck_C4.wav")})),
                 0);
    ASSERT_TRUE(velktest::pumpUntil([&] { return !automated(*host, sonido).empty(); },
                                    velktest::millisecondsLeft(deadline)))
        << "the dropped WAV never changed the sound";
    ASSERT_FLOAT_EQ(host->getParameter(raizWav), normalised(raizWav, 60)) << "the loaded one-shot's root";
    RedrawWindow(editor, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); // "Raíz" enabled from here on
    // The real pointer away from the menus, whose selection follows it.
    ASSERT_TRUE(pointerAway()) << "the real pointer never reached the screen's corner, away from the menus";
    host->clearLog();

    constexpr int octave = 5; // "Octava 4"
    constexpr int note = 7;   // its "G4", MIDI note 67
    std::vector<ShownItem> octaves, notes;
    std::vector<HMENU> menus;
    std::string wentWrong; // what kept the answer from the note
    auto pick = [&](HWND m, const velktest::Deadline& by) {
        const HMENU root = menuShownBy(m, by);
        if (!root) {
            wentWrong = "the menu's window never said which menu it shows";
            PostMessageW(m, WM_KEYDOWN, VK_ESCAPE, 0);
            return;
        }
        octaves = itemsOf(root);
        menus = menuAndSubmenus(root);
        const HMENU sub = GetSubMenu(root, octave);
        for (int i = 0; i <= octave; ++i)
            PostMessageW(m, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(m, WM_KEYDOWN, VK_RIGHT, 0); // into the octave's submenu
        // Its window shows, then its first note is selected, unless it has
        // none; what never happened is told below.
        HWND shown = nullptr;
        velktest::waitUntil(
            [&] {
                for (HWND w : velktest::windowsOf(GetCurrentProcessId(), velktest::menuClass))
                    if (w != m && sub && menuShownBy(w, by) == sub) shown = w;
                if (!shown) return false;
                notes = itemsOf(sub);
                return notes.empty() || selectedItem(notes) >= 0;
            },
            velktest::millisecondsLeft(by));
        const int from = selectedItem(notes);
        if (!shown)
            wentWrong = "no submenu showed from \"Octava 4\"";
        else if (notes.empty())
            wentWrong = "the submenu of \"Octava 4\" showed empty: no note to pick";
        else if (from < 0)
            wentWrong = "no note was selected as the submenu of \"Octava 4\" showed";
        else if (static_cast<int>(notes.size()) <= note)
            wentWrong = "the submenu of \"Octava 4\" showed only " + std::to_string(notes.size()) + " notes";
        if (wentWrong.empty()) {
            for (int i = from; i < note; ++i)
                PostMessageW(m, WM_KEYDOWN, VK_DOWN, 0);
            PostMessageW(m, WM_KEYDOWN, VK_RETURN, 0);
        } else {
            for (int i = 0; i < (shown ? 2 : 1); ++i)
                PostMessageW(m, WM_KEYDOWN, VK_ESCAPE, 0); // the submenu, then the menu
        }
        // The submenu is this answer's, not another menu for the watch: gone
        // with the menu before the watch looks again.
        if (!velktest::waitUntil(
                [] { return velktest::windowsOf(GetCurrentProcessId(), velktest::menuClass).empty(); },
                velktest::millisecondsLeft(by)))
            wentWrong +=
                (wentWrong.empty() ? "" : "; ") + std::string("the menus stayed open after the answer");
    };
    const palmtone::Point button = velktest::centre(palmtone::regions::rootButton);
    ASSERT_TRUE(clickAnswered(button.x, button.y, {"root menu", anyWindow, pick, velktest::menuClass}));
    EXPECT_EQ(wentWrong, "") << "the way to G4 in the root menu";

    // An octave's submenu holds its twelve notes; the MIDI range ends at G9.
    std::string wrong;
    for (int k = -1; k <= 9; ++k) {
        const size_t i = static_cast<size_t>(k + 1);
        const std::wstring name = L"Octava " + std::to_wstring(k);
        const int held = i < octaves.size() ? octaves[i].submenuItems : -1;
        const int wanted = k == 9 ? 8 : 12;
        if (i >= octaves.size() || octaves[i].text != name)
            wrong += " no \"" + palmtone::utf8(name) + "\" at item " + std::to_string(i + 1) + ";";
        else if (held != wanted)
            wrong += " \"" + palmtone::utf8(name) + "\" holds " +
                     (held < 0 ? std::string("no submenu") : std::to_string(held) + " notes") + ", not " +
                     std::to_string(wanted) + ";";
    }
    EXPECT_EQ(octaves.size(), 11u) << "the root menu's items";
    EXPECT_TRUE(wrong.empty()) << "the root menu's octaves:" << wrong;
    const std::string left = leftAfterClosing("root menu", menus);
    EXPECT_TRUE(left.empty()) << left;

    std::vector<std::wstring> names;
    std::wstring checked;
    for (const ShownItem& n : notes) {
        names.push_back(n.text);
        if (n.checked) checked += n.text;
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"C4", L"C#4", L"D4", L"D#4", L"E4", L"F4", L"F#4", L"G4",
                                                L"G#4", L"A4", L"A#4", L"B4"}))
        << "the notes the submenu of \"Octava 4\" showed";
    EXPECT_EQ(checked, L"C4") << "the checked note of \"Octava 4\": the one-shot's root";

    char display[16] = {};
    host->dispatch(7, raizWav, 0, display);
    EXPECT_EQ(automated(*host, raizWav), std::vector<float>{normalised(raizWav, 67)})
        << "the note picked, G4, as the host was told of it";
    EXPECT_STREQ(display, "G4") << "the root the host shows after G4 was picked";
}

// "Añadir WAV" opens the system's open dialog, the host's window's own, which
// offers one-shot WAVs; the file chosen there is added to the library and
// loaded. Cancelled, it loads nothing and nothing else shows.
TEST_F(EditorTest, AddWavOpensADialogOfferingWavFilesAndLoadsTheFileChosenOrNothingWhenCancelled) {
    host->clearLog();
    const palmtone::Point button = velktest::centre(palmtone::regions::addButton);
    auto cancel = [](HWND d, const velktest::Deadline&) {
        PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    };
    ASSERT_TRUE(clickAnswered(button.x, button.y, {"open dialog", isFileDialog, cancel}))
        << "cancelling the open dialog of \"Añadir WAV\"";
    EXPECT_TRUE(automated(*host, sonido).empty())
        << "the cancelled open dialog of \"Añadir WAV\" loaded a WAV";

    const std::wstring file = payload(L"VELK_Bell_C4.wav");
    FileDialogSeen seen;
    auto open = [&](HWND d, const velktest::Deadline& by) {
        answerFileDialog(d, by, frame->frame(), "open dialog of \"Añadir WAV\"", file, seen);
    };
    ASSERT_TRUE(clickAnswered(button.x, button.y, {"open dialog", isFileDialog, open})); // "Añadir WAV"
    EXPECT_TRUE(seen.owned.empty()) << seen.owned;
    EXPECT_EQ(seen.fileType, L"One shots WAV (*.wav)")
        << "the file type the open dialog of \"Añadir WAV\" offers";
    EXPECT_EQ(automated(*host, sonido), std::vector<float>{1.0f}) << "the WAV chosen was not loaded";
}

// The X server's own keyboard and mouse, driven through its XTEST extension by
// xdotool: under Wine only such input gives a key or a button its true state,
// which the editor reads when a modal loop returns (a key held with SendInput
// reads as released once the pointer enters a window). A Unix program started
// from Wine cannot be waited for, and the state changes only once the UI thread
// has read the event anyway, so each step waits for the state it asked for.
class EditorRealInput : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        ASSERT_TRUE(velktest::haveXdotool()) << "xdotool is missing (tools/build-all installs it)";
        host->setParameter(acordes, normalised(acordes, 0)); // triads: S is D F A, D is E G B
        SetForegroundWindow(frame->frame());
        clickAt(5, 5); // no region there: the click only gives the editor the focus
        // The real pointer over the editor too, wherever the test before left
        // it: while the X server's focus is not yet on the host's frame (it
        // falls back to the root window when the last frame goes), the server
        // hands the keys to the window under the pointer.
        POINT over{5, 5};
        ClientToScreen(editor, &over);
        ASSERT_TRUE(pointerAt(over)) << "the pointer never reached the editor";
    }
    void TearDown() override {
        // Whatever a failed test left pressed must not follow the next one. Only
        // what reads as held is let go: an xdotool is not waited for, and one
        // sent for nothing could still be on its way when the next test presses.
        const struct {
            int virtualKey;
            const wchar_t* release;
        } inputs[] = {{'S', L"keyup s"}, {'D', L"keyup d"}, {VK_LBUTTON, L"mouseup 1"}};
        for (const auto& input : inputs) {
            if (isDown(input.virtualKey) && xdotool(input.release)) {
                EXPECT_TRUE(settle(input.virtualKey, false))
                    << "still held after " << std::wstring(input.release);
            }
        }
        EditorTest::TearDown();
    }

    static bool isDown(int virtualKey) { return GetAsyncKeyState(virtualKey) < 0; }
    // From a thread other than the UI thread, which is inside a modal loop.
    static bool waitFor(int virtualKey, bool down, const velktest::Deadline& by) {
        return velktest::waitUntil([&] { return isDown(virtualKey) == down; },
                                   velktest::millisecondsLeft(by));
    }
    // On the UI thread: pumps until the key reads as wanted. Wine queues the
    // key's message as it changes the state, so the window has it by then, or
    // at the latest from the dispatch that follows.
    bool settle(int virtualKey, bool down) {
        if (!velktest::pumpUntil([&] { return isDown(virtualKey) == down; },
                                 velktest::millisecondsLeft(deadline)))
            return false;
        frame->drain();
        return true;
    }
    // Holds S and D down; both chords start at the next block.
    void holdBothKeys() {
        ASSERT_TRUE(xdotool(L"keydown s d"));
        ASSERT_TRUE(settle('S', true)) << "S never read as held";
        ASSERT_TRUE(settle('D', true)) << "D never read as held";
        const int64_t t = at();
        host->process(512);
        std::vector<OutputMidi> both = chord(t, {62, 65, 69}, true);
        for (const OutputMidi& m : chord(t, {64, 67, 71}, true))
            both.push_back(m);
        ASSERT_TRUE(sameMidi(newMidi(), both)) << "the keys reach the editor as a keyboard's do";
    }
    // After the loop: S ends at the first block, D sounds on until its own release.
    void expectOnlyTheLetGoKeyEnded() {
        int64_t t = at();
        host->process(512);
        EXPECT_TRUE(sameMidi(newMidi(), chord(t, {62, 65, 69}, false))) << "S ends at the first block";
        host->process(512);
        EXPECT_TRUE(newMidi().empty()) << "D still sounds";
        ASSERT_TRUE(xdotool(L"keyup d"));
        ASSERT_TRUE(settle('D', false)) << "D never read as released";
        t = at();
        host->process(512);
        EXPECT_TRUE(sameMidi(newMidi(), chord(t, {64, 67, 71}, false))) << "D ends with its own release";
    }
};

// The menu's loop takes the key-up of S. The real pointer stays where SetUp
// placed it, at the editor's top-left, above the menu, which opens under its
// field.
TEST_F(EditorRealInput, AKeyLetGoInsideAMenuEndsAtTheFirstBlockAfterIt) {
    holdBothKeys();
    bool letGo = false;
    std::vector<HMENU> menus;
    auto letGoOfS = [&](HWND m, const velktest::Deadline& by) {
        menus = menuAndSubmenus(menuShownBy(m, by));
        letGo = xdotool(L"keyup s") && waitFor('S', false, by);
        PostMessageW(m, WM_KEYDOWN, VK_ESCAPE, 0);
    };
    ASSERT_TRUE(
        clickAnswered(406 + 135, 215, {"menu", anyWindow, letGoOfS, velktest::menuClass})); // "ESCALA"
    ASSERT_TRUE(letGo) << "S never read as released inside the menu";
    const std::string left = leftAfterClosing("scale menu", menus);
    EXPECT_TRUE(left.empty()) << left;
    expectOnlyTheLetGoKeyEnded();
}

// The drag's loop takes the key-up of S; the drag lasts as long as the real
// left button is held, and drops where the pointer is (on the button itself,
// which takes nothing).
TEST_F(EditorRealInput, AKeyLetGoInsideTheMidiDragEndsAtTheFirstBlockAfterIt) {
    // A take to drag: one note recorded after the count-in, then "Detener".
    key(WM_KEYDOWN, VK_SPACE);
    key(WM_KEYUP, VK_SPACE);
    while (at() < 3 * 48000 + 512)
        host->process(512);
    host->sendEvents({{0, 0x90, 60, 100}});
    host->process(512);
    host->sendEvents({{0, 0x80, 60, 0}});
    host->process(512);
    clickAt(297 + 50, 520); // "Detener"
    host->process(512);
    UpdateWindow(editor); // "Arrastrar MIDI" is enabled from this paint on
    newMidi();

    holdBothKeys();
    const POINT button{724 + 104, 502 + 33}; // "Arrastrar MIDI"
    POINT screen = button;
    ClientToScreen(editor, &screen);
    // The pointer reads as over the button, and the window has had the move.
    ASSERT_TRUE(pointerAt(screen)) << "the pointer never reached \"Arrastrar MIDI\"";
    frame->drain();
    ASSERT_TRUE(xdotool(L"mousedown 1"));
    ASSERT_TRUE(settle(VK_LBUTTON, true)) << "the left button never read as held"; // the press arms the drag

    const DWORD uiThread = GetCurrentThreadId();
    std::atomic<bool> dragging{false}, letGo{false}, back{false};
    std::thread answer([&] {
        // The drag loop's own window takes the capture from the editor; a move
        // that comes back without it started no drag.
        velktest::waitUntil(
            [&] {
                GUITHREADINFO gui{};
                gui.cbSize = sizeof gui;
                dragging = GetGUIThreadInfo(uiThread, &gui) && gui.hwndCapture && gui.hwndCapture != editor;
                return dragging || back;
            },
            velktest::millisecondsLeft(deadline));
        if (dragging) letGo = xdotool(L"keyup s") && waitFor('S', false, deadline);
        // The release ends the drag in any case.
        xdotool(L"mouseup 1");
    });
    // Returns after the drag; a box shown in its place is cancelled and named.
    const velktest::Shown shown = velktest::watched(
        [&] { vsthost::sendMouse(editor, WM_MOUSEMOVE, button.x + 10, button.y, MK_LBUTTON); },
        "the move that starts the drag", nullptr, deadline);
    back = true;
    answer.join();
    EXPECT_EQ(velktest::clickFailure(shown, "move that starts the drag", "drag"), "");
    ASSERT_TRUE(dragging) << "no drag started";
    ASSERT_TRUE(letGo) << "S never read as released inside the drag";
    ASSERT_TRUE(settle(VK_LBUTTON, false)) << "the left button never read as released";
    expectOnlyTheLetGoKeyEnded();
}

TEST(EditorInstances, TwoEditorsPlaySideBySide) {
    vsthost::Host first(library()), second(library());
    first.start();
    second.start();
    vsthost::EditorFrame left(first, 0, 0), right(second, 200, 100);
    ASSERT_EQ(left.open(), 1);
    ASSERT_EQ(right.open(), 1);
    ASSERT_NE(left.editor(), right.editor());
    vsthost::sendKey(left.editor(), WM_KEYDOWN, 'A');
    vsthost::sendKey(right.editor(), WM_KEYDOWN, 'G');
    first.process(512);
    second.process(512);
    const auto a = sentMidi(first), b = sentMidi(second);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(a.front().data1, 60);
    EXPECT_EQ(b.front().data1, 67);
    left.close();
    vsthost::sendKey(right.editor(), WM_KEYUP, 'G');
    second.process(512);
    EXPECT_EQ(sentMidi(second).back().status, 0x80) << "the other editor still plays";
}

// The window as a musician sees it: idle, a chord held, the count-in, recording,
// and a finished take. A few pixels of each are read back from the window and
// checked against the palette, where the layout draws them; through
// tools/with-screenshots (VELK_SHOTS names the folder) each is also kept as a
// screenshot for a person to look at.
TEST_F(EditorTest, ShotsOfEveryState) {
    namespace c = palmtone::colours;
    const char* shots = std::getenv("VELK_SHOTS");
    const std::wstring folder = shots ? velktest::windowsPath(shots) : std::wstring();
    // The real pointer away from the window: nothing is hovered.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    auto shot = [&](const wchar_t* name) {
        // Painted now, from the state as it stands, before the picture is taken.
        RedrawWindow(editor, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        EXPECT_TRUE(velktest::screenshot(folder, name, velktest::millisecondsLeft(deadline)))
            << "nobody took the screenshot " << std::wstring(name);
        return WindowPixels(editor);
    };
    // Where the layout draws each part: the regions are the same in every state.
    const palmtone::Scene scene = sceneOf(palmtone::View{});
    palmtone::View countingIn;
    countingIn.countIn = true;
    const palmtone::Scene countInScene = sceneOf(countingIn);
    const std::vector<const palmtone::Element*> countInBox = boxesOnTimeline(countInScene);
    ASSERT_EQ(countInBox.size(), 1u) << "the count-in's box over the empty timeline";
    const palmtone::Rect timeline = timelineOf(scene).rect;
    auto fill = [&](const WindowPixels& pixels, palmtone::HitType type, int32_t value = -1) {
        return pixels.at(fillPoint(scene, boxOf(scene, type, value)));
    };
    auto outline = [&](const WindowPixels& pixels, palmtone::HitType type, int32_t value = -1) {
        return pixels.at(outlinePoint(boxOf(scene, type, value)));
    };
    const int32_t padF = padOf('F'), padK = padOf('K');

    host->setParameter(acordes, normalised(acordes, 1)); // sevenths
    {
        const WindowPixels idle = shot(L"editor-idle");
        EXPECT_PRED_FORMAT2(sameColour, fill(idle, palmtone::ChordSize, 1), c::accent) << "sevenths chosen";
        EXPECT_PRED_FORMAT2(sameColour, fill(idle, palmtone::ChordSize, 0), c::buttonFace);
        EXPECT_PRED_FORMAT2(sameColour, fill(idle, palmtone::Pad, padF), c::buttonFace);
        EXPECT_PRED_FORMAT2(sameColour, outline(idle, palmtone::Pad, padF), c::border);
        EXPECT_PRED_FORMAT2(sameColour, outline(idle, palmtone::Record), c::border);
        EXPECT_PRED_FORMAT2(sameColour, fill(idle, palmtone::DragMidi), c::buttonFace) << "no take to drag";
        EXPECT_EQ(idle.count(timeline, c::accent), 0) << "an empty timeline";
        EXPECT_EQ(idle.count(timeline, c::white), 0);
    }

    key(WM_KEYDOWN, 'F');
    host->process(512); // the chord sounds from this block
    {
        const WindowPixels chord = shot(L"editor-chord");
        EXPECT_PRED_FORMAT2(sameColour, outline(chord, palmtone::Pad, padF), c::accent) << "pad F lit";
        EXPECT_NE(fill(chord, palmtone::Pad, padF), c::buttonFace);
        EXPECT_PRED_FORMAT2(sameColour, outline(chord, palmtone::Pad, padK), c::border);
        EXPECT_PRED_FORMAT2(sameColour, fill(chord, palmtone::Pad, padK), c::buttonFace);
        EXPECT_PRED_FORMAT2(sameColour, outline(chord, palmtone::Record), c::border);
    }

    key(WM_KEYDOWN, VK_SPACE);
    key(WM_KEYUP, VK_SPACE);
    for (int i = 0; i < 120; ++i)
        host->process(512); // 1.3 s of the count-in
    {
        const WindowPixels countIn = shot(L"editor-count-in");
        EXPECT_PRED_FORMAT2(sameColour, countIn.at(fillPoint(countInScene, *countInBox[0])), c::accent)
            << "the count-in's box";
        EXPECT_PRED_FORMAT2(sameColour, outline(countIn, palmtone::Record), c::accent);
        EXPECT_PRED_FORMAT2(sameColour, outline(countIn, palmtone::Pad, padF), c::accent) << "F still held";
        EXPECT_EQ(countIn.solidColumns(timeline, c::white), 0) << "no playhead yet";
    }

    // Past its end: recording, with a repaint after every block as a timer
    // running in step with the audio would give.
    auto record = [&](int blocks) {
        for (int i = 0; i < blocks; ++i) {
            host->process(512);
            InvalidateRect(editor, nullptr, FALSE);
            UpdateWindow(editor);
        }
    };
    record(200);
    key(WM_KEYUP, 'F');
    key(WM_KEYDOWN, 'G');
    record(90);
    key(WM_KEYUP, 'G');
    key(WM_KEYDOWN, 'A');
    record(50);
    {
        const WindowPixels recording = shot(L"editor-recording");
        EXPECT_PRED_FORMAT2(sameColour, outline(recording, palmtone::Record), c::accent);
        EXPECT_GT(recording.solidColumns(timeline, c::white), 0) << "the playhead";
        EXPECT_GT(recording.count(timeline, c::accent), 0) << "the chords so far";
        EXPECT_PRED_FORMAT2(sameColour, fill(recording, palmtone::DragMidi), c::buttonFace)
            << "nothing to drag while recording";
    }

    key(WM_KEYUP, 'A');
    host->process(512);
    const palmtone::Rect stop = boxOf(scene, palmtone::Stop).rect;
    clickAt((stop.left + stop.right) / 2, (stop.top + stop.bottom) / 2); // "Detener"
    host->process(512);
    // The take as it rests: the glow of the pad let go last has faded.
    const palmtone::Point padA = fillPoint(scene, boxOf(scene, palmtone::Pad, padOf('A')));
    ASSERT_TRUE(velktest::pumpUntil(
        [&] {
            RedrawWindow(editor, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            return WindowPixels(editor).at(padA) == c::buttonFace;
        },
        velktest::millisecondsLeft(deadline)))
        << "the pad of A never stopped glowing after its release";
    {
        const WindowPixels take = shot(L"editor-take");
        EXPECT_PRED_FORMAT2(sameColour, outline(take, palmtone::Record), c::border) << "recording ended";
        EXPECT_EQ(take.solidColumns(timeline, c::white), 0) << "no playhead";
        EXPECT_GT(take.count(timeline, c::accent), 0) << "the take's chords";
        EXPECT_PRED_FORMAT2(sameColour, fill(take, palmtone::DragMidi), c::accent)
            << "the take ready to drag";
        EXPECT_PRED_FORMAT2(sameColour, outline(take, palmtone::DragMidi), c::accent);
    }
}

} // namespace
} // namespace dlltest
