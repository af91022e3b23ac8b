#include "tests/dll/dll_level.hpp"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "editor/regions.hpp"
#include "plugin/text/text.hpp"
#include "tests/dll/plugin_fixture.hpp"
#include "tests/dll/state_chunk_bytes.hpp"
#include "tests/dll/watched_click.hpp"
#include "tests/support/window_probe.hpp"
#include "tools/vst-host/wave_file.hpp"

namespace velktest {

namespace {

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

// The browser as it shows, `frame` being the host's window.
BrowserSeen browserAsShown(HWND browser, HWND frame, const Deadline& by) {
    BrowserSeen seen;
    seen.owner = ownedByFrame(browser, frame, "folder browser");
    seen.resizable = (GetWindowLongW(browser, GWL_STYLE) & WS_THICKFRAME) != 0;
    for (HWND child : children(browser)) {
        if (!IsWindowVisible(child)) continue;
        const std::wstring kind = className(child);
        if (kind == L"Static") {
            seen.texts.push_back(text(child, millisecondsLeft(by)));
        } else if (kind == L"Button") {
            const int id = GetDlgCtrlID(child);
            if (id != IDOK && id != IDCANCEL) seen.newFolderButton = true;
        }
    }
    return seen;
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

std::string DllLevel::chooseFolder(const std::wstring& folder, BrowserSeen* seen) {
    std::string unselected; // written by the watcher, read once the click has returned
    const HWND window = paintedEditor();
    const HWND hostWindow = frame_->frame();
    const Wanted browser{"folder browser", [](HWND d) { return treeOf(d) != nullptr; },
                         [&](HWND d, const Deadline& by) {
                             if (seen) *seen = browserAsShown(d, hostWindow, by);
                             unselected = selectInBrowser(d, folder, by);
                             PostMessageW(d, WM_COMMAND,
                                          MAKEWPARAM(unselected.empty() ? IDOK : IDCANCEL, BN_CLICKED), 0);
                         }};
    const Shown shown = clickWatched(window, centre(palmtone::regions::folderButton), &browser, deadline_);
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
