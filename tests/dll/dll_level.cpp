#include "tests/dll/dll_level.hpp"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "editor/regions.hpp"
#include "plugin/text/text.hpp"
#include "tests/dll/plugin_fixture.hpp"
#include "tests/dll/state_chunk_bytes.hpp"
#include "tests/support/window_probe.hpp"
#include "tools/vst-host/wave_file.hpp"

namespace velktest {

namespace {

palmtone::Point centre(const palmtone::Rect& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A box's caption and text, for a failure message.
std::string boxWords(HWND box) {
    const Box read = readBox(box);
    return palmtone::utf8(L"\"" + read.caption + L"\" \"" + read.text + L"\"");
}

// The folder browser's tree, or null for any other dialog.
HWND treeOf(HWND dialog) {
    for (HWND child : children(dialog))
        if (className(child) == WC_TREEVIEWW) return child;
    return nullptr;
}

// An item next to `item` in a tree (TVGN_CHILD, TVGN_NEXT; TVGN_CARET of
// none); null when there is none, or the tree did not answer by the deadline.
HTREEITEM treeItem(HWND tree, WPARAM which, HTREEITEM item, const Deadline& by) {
    DWORD_PTR found = 0;
    if (!SendMessageTimeoutW(tree, TVM_GETNEXTITEM, which, reinterpret_cast<LPARAM>(item), SMTO_NORMAL,
                             millisecondsLeft(by), &found))
        return nullptr;
    return reinterpret_cast<HTREEITEM>(found);
}

// The name a tree's item shows; empty when the tree did not answer by the
// deadline.
std::wstring itemName(HWND tree, HTREEITEM item, const Deadline& by) {
    wchar_t name[MAX_PATH] = {};
    TVITEMW read{};
    read.mask = TVIF_TEXT;
    read.hItem = item;
    read.pszText = name;
    read.cchTextMax = MAX_PATH;
    DWORD_PTR copied = 0;
    if (!item || !SendMessageTimeoutW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read), SMTO_NORMAL,
                                      millisecondsLeft(by), &copied))
        return {};
    return name;
}

// Selects `folder` ("Z:\a\b") in a folder browser as its user would: the
// browser's own message selects the drive, then each folder below is opened
// and its child picked by the name the tree shows. The message is not given
// the whole path: Wine's browser matches each folder of the path with its ID
// as the tree listed it, times included, and keeps those IDs while it is open;
// once a folder on the path is written to, or read for the first time since
// (the browser's own listing reads the folders it opens), the path no longer
// matches and the message selects nothing. A drive's ID holds no time.
// Returns what went wrong; empty once the folder is selected.
std::string selectInBrowser(HWND browser, const std::wstring& folder, const Deadline& by) {
    const HWND tree = treeOf(browser);
    const std::wstring drive = folder.substr(0, 3); // "Z:\"
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(drive.c_str()),
                        SMTO_NORMAL, millisecondsLeft(by), &ignored);
    HTREEITEM item = treeItem(tree, TVGN_CARET, nullptr, by);
    std::wstring shown = itemName(tree, item, by);
    if (shown.find(L"(" + drive.substr(0, 2) + L")") == std::wstring::npos)
        return "the folder browser did not select the drive " + palmtone::utf8(drive) + " but \"" +
               palmtone::utf8(shown) + "\"";
    for (size_t from = drive.size(); from < folder.size();) {
        const size_t end = std::min(folder.find(L'\\', from), folder.size());
        const std::wstring name = folder.substr(from, end - from);
        from = end + 1;
        SendMessageTimeoutW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item), SMTO_NORMAL,
                            millisecondsLeft(by), &ignored);
        HTREEITEM child = nullptr;
        std::wstring names; // what the opened folder shows, for the message
        waitUntil(
            [&] {
                names.clear();
                for (HTREEITEM c = treeItem(tree, TVGN_CHILD, item, by); c;
                     c = treeItem(tree, TVGN_NEXT, c, by)) {
                    const std::wstring n = itemName(tree, c, by);
                    if (n == name) {
                        child = c;
                        return true;
                    }
                    names += L" \"" + n + L"\"";
                }
                return false;
            },
            millisecondsLeft(by));
        if (!child)
            return "the folder browser's tree shows no \"" + palmtone::utf8(name) + "\" in \"" +
                   palmtone::utf8(shown) + "\", only:" + palmtone::utf8(names.empty() ? L" nothing" : names);
        item = child;
        shown = name;
    }
    SendMessageTimeoutW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item), SMTO_NORMAL,
                        millisecondsLeft(by), &ignored);
    const HTREEITEM selected = treeItem(tree, TVGN_CARET, nullptr, by);
    if (selected != item)
        return "the folder browser's tree did not keep " + palmtone::utf8(folder) + " selected, but \"" +
               palmtone::utf8(itemName(tree, selected, by)) + "\"";
    return {};
}

// What showed while a click ran.
struct Shown {
    bool answered = false;           // the dialog wanted, answered
    std::vector<std::string> others; // every other dialog-class window, cancelled
    std::string cancelledBecause;    // why everything shown was cancelled: the click had not returned
    std::string words() const {
        std::string all;
        for (const std::string& o : others)
            all += " " + o;
        return all;
    }
};

// The one dialog a click is meant to bring up, and its answer.
struct Wanted {
    const char* name;                                  // "save dialog"
    std::function<bool(HWND)> recognises;              // a box is never the dialog wanted
    std::function<void(HWND, const Deadline&)> answer; // posts the choice and the OK, by the deadline
};

// A dialog-class window, for a failure message.
std::string dialogWords(HWND d, const Wanted* wanted) {
    return wanted && wanted->recognises(d) ? std::string("a ") + wanted->name : "a box " + boxWords(d);
}

// A left click at `at` while a second thread watches this process's
// dialog-class windows until the click returns (the test's thread is inside
// a modal loop then), waking every 20 ms: the first dialog that `wanted`
// recognises is answered, when one is given; any other such window is noted
// and cancelled. Half the patience after the click, or once the test's
// deadline has passed, everything shown is cancelled, so that the click
// returns. A modal loop that still runs a whole patience after the click
// ignored the cancels: nothing can end it but the end of the program, which
// the watcher brings about after saying what never ended.
Shown clickWatched(HWND window, palmtone::Point at, const Wanted* wanted, const Deadline& test) {
    Shown shown; // written by the watcher, read once it has ended
    const HANDLE returned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread watcher([&] {
        std::set<HWND> seen;
        const Deadline click;                   // past it, the modal loop ignored every cancel
        const Deadline answering{patience / 2}; // past it, everything shown is cancelled
        do {
            if (click.passed()) {
                std::string open;
                for (HWND d : windowsOf(GetCurrentProcessId(), dialogClass))
                    open += " " + dialogWords(d, wanted);
                std::fprintf(stderr,
                             "%s:%d: Failure\nthe click at (%d, %d) never returned: its modal loop ran on "
                             "%lld s, despite the cancels; open:%s\n",
                             __FILE__, __LINE__, at.x, at.y, static_cast<long long>(patience.count()),
                             open.empty() ? " no dialog" : open.c_str());
                std::fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 1);
            }
            if (shown.cancelledBecause.empty() && answering.passed())
                shown.cancelledBecause =
                    "it had not returned after " + std::to_string(patience.count() / 2) + " s;";
            if (shown.cancelledBecause.empty() && test.passed())
                shown.cancelledBecause = "the test's " + std::to_string(patience.count()) + " s had passed;";
            for (HWND d : windowsOf(GetCurrentProcessId(), dialogClass)) {
                const bool fresh = seen.insert(d).second;
                const bool isWanted = wanted && wanted->recognises(d);
                if (fresh && isWanted && !shown.answered && shown.cancelledBecause.empty()) {
                    wanted->answer(d, Deadline(std::min(answering.left(), test.left())));
                    shown.answered = true;
                    continue;
                }
                if (fresh)
                    shown.others.push_back(isWanted ? std::string("another ") + wanted->name
                                                    : "a box " + boxWords(d));
                if (fresh || !shown.cancelledBecause.empty() || !shown.others.empty())
                    PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
        } while (WaitForSingleObject(returned, 20) == WAIT_TIMEOUT);
    });
    vsthost::click(window, at.x, at.y);
    SetEvent(returned);
    watcher.join();
    CloseHandle(returned);
    return shown;
}

// What a click that should have brought up `wanted` did instead, or nothing
// when it was answered and nothing else showed.
std::string clickFailure(const Shown& shown, const std::string& what, const char* wanted) {
    if (!shown.cancelledBecause.empty())
        return "the " + what + " had not ended: " + shown.cancelledBecause + shown.words();
    if (!shown.others.empty())
        return (shown.answered ? std::string("after the ") + wanted + ", more showed:"
                               : std::string("no ") + wanted + " showed, but instead:") +
               shown.words();
    return {};
}

} // namespace

DllLevel::DllLevel() : host_(dlltest::library()) {
    host_.start();
}

void DllLevel::queue(int32_t frame, int status, int data1, int data2) {
    pending_.push_back(
        {frame, static_cast<uint8_t>(status), static_cast<uint8_t>(data1), static_cast<uint8_t>(data2)});
}

intptr_t DllLevel::deliver() {
    list_.assign(pending_);
    pending_.clear();
    return host_.sendList(list_);
}

void DllLevel::run(int32_t frames) {
    if (!pending_.empty()) deliver();
    host_.process(frames);
}

void DllLevel::answerTime(bool answer, int32_t flags, double tempo) {
    host_.setTempo(answer ? vsthost::TempoAnswer::valid : vsthost::TempoAnswer::none, tempo);
    host_.setTimeFlags(flags);
}

HWND DllLevel::editor() {
    if (!frame_) {
        frame_ = std::make_unique<vsthost::EditorFrame>(host_);
        EXPECT_EQ(frame_->open(), 1) << "the editor did not open";
    }
    const HWND window = frame_->editor();
    EXPECT_NE(window, nullptr) << "no editor window";
    return window;
}

HWND DllLevel::paintedEditor() {
    const HWND window = editor();
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    return window;
}

void DllLevel::click(const palmtone::Rect& region) {
    const palmtone::Point at = centre(region);
    const Shown shown = clickWatched(paintedEditor(), at, nullptr, deadline_);
    EXPECT_TRUE(shown.others.empty() && shown.cancelledBecause.empty())
        << "the click at (" << at.x << ", " << at.y << ") did not act: " << shown.cancelledBecause
        << shown.words();
}

void DllLevel::key(int32_t virtualKey, bool down) {
    vsthost::sendKey(editor(), down ? WM_KEYDOWN : WM_KEYUP, static_cast<UINT>(virtualKey));
}

void DllLevel::pad(int index, bool down) {
    const palmtone::Point at = centre(palmtone::regions::pad(index));
    if (down)
        vsthost::sendMouse(paintedEditor(), WM_LBUTTONDOWN, at.x, at.y, MK_LBUTTON);
    else
        vsthost::sendMouse(editor(), WM_LBUTTONUP, at.x, at.y);
}

void DllLevel::record() {
    click(palmtone::regions::recordButton);
}

void DllLevel::pauseOrResume() {
    click(palmtone::regions::pauseButton);
}

void DllLevel::stop() {
    click(palmtone::regions::stopButton);
}

void DllLevel::releaseNotes() {
    click(palmtone::regions::releaseButton);
}

SavedTake DllLevel::saveTake(const std::wstring& path) {
    DeleteFileW(path.c_str()); // an old file would bring up the overwrite prompt
    auto hasFileName = [](HWND d) { return GetDlgItem(d, saveDialogFileName) != nullptr; }; // a box has none
    auto savePath = [&](HWND d, const Deadline&) {
        SetDlgItemTextW(d, saveDialogFileName, path.c_str());
        PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    const Wanted saveDialog{"save dialog", hasFileName, savePath};
    const Shown shown =
        clickWatched(paintedEditor(), centre(palmtone::regions::saveButton), &saveDialog, deadline_);
    SavedTake saved;
    const std::vector<char> bytes = fileBytes(path);
    saved.bytes.assign(bytes.begin(), bytes.end());
    saved.failure = clickFailure(shown, "save", saveDialog.name);
    if (!saved.failure.empty()) return saved;
    if (!shown.answered)
        saved.failure = "no save dialog showed: the click on \"Guardar archivo .mid\" hit nothing, or the "
                        "editor held no finished take";
    else if (saved.bytes.empty())
        saved.failure = "nothing saved: the save dialog was answered, and no file was written";
    return saved;
}

std::string DllLevel::chooseFolder(const std::wstring& folder) {
    std::string unselected; // written by the watcher, read once the click has returned
    const Wanted browser{"folder browser", [](HWND d) { return treeOf(d) != nullptr; },
                         [&](HWND d, const Deadline& by) {
                             unselected = selectInBrowser(d, folder, by);
                             PostMessageW(d, WM_COMMAND,
                                          MAKEWPARAM(unselected.empty() ? IDOK : IDCANCEL, BN_CLICKED), 0);
                         }};
    const Shown shown =
        clickWatched(paintedEditor(), centre(palmtone::regions::folderButton), &browser, deadline_);
    // Why the folder was not selected is said first: the cancel, and the late
    // return after a wait for a folder that never showed, follow from it.
    if (!unselected.empty())
        return unselected + (shown.others.empty() ? std::string() : "; more showed:" + shown.words());
    const std::string failure = clickFailure(shown, "folder's choice", browser.name);
    if (!failure.empty()) return failure;
    if (!shown.answered) return "no folder browser showed: the click on \"Carpeta\" hit nothing";
    return {};
}

std::vector<Sent> DllLevel::sent() const {
    return dlltest::sentEvents(host_.received());
}

void DllLevel::loadOneShot(size_t frames, double rate, float value) {
    const std::vector<uint8_t> wave = vsthost::encodeWave(
        std::vector<float>(frames, value), {}, static_cast<uint32_t>(rate), vsthost::WaveFormat::float32);
    std::vector<uint8_t> chunk = dlltest::chunkBytes({4, dlltest::defaultValues(), "w", "", "", {}, wave});
    ASSERT_EQ(host_.dispatch(vst2::op::setStateChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data()),
              1);
}

std::unique_ptr<Level> makeLevel() {
    return std::make_unique<DllLevel>();
}

// The DLL chose its kernels when it was loaded; this program's switch is not the DLL's.
void forEachKernel(const std::function<void()>& check) {
    check();
}

} // namespace velktest
