/*
 * Win32 helpers through which the window tests act on another program's windows: start a process
 * and wait for its exit, find its visible top-level windows by class, read captions and control
 * texts, post typed characters, clicks and box answers, and copy a window's client area into pixel
 * values for colour checks. Most waits poll through waitUntil with a millisecond budget. A
 * function that waits more than once builds a Deadline from its budget and gives each step
 * millisecondsLeft(by), so all its steps end within ms. search builds on windowsOf, which builds
 * on collect, and readBox builds on children, className and text. Screenshots are coordinated with
 * an outside process only through marker files.
 */
#include "tests/support/window_probe.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "tools/vst-host/wine_path.hpp"

namespace velktest {

// The remaining time is truncated to whole milliseconds, and a spent deadline gives 0.
DWORD millisecondsLeft(const Deadline& deadline) {
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline.left()).count());
}

std::wstring windowsPath(const std::string& linuxPath) {
    // The first call, with a null buffer, only measures the UTF-16 length. The second call fills a
    // string of exactly that size; no terminator is counted because the input length is given.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, linuxPath.data(), static_cast<int>(linuxPath.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, linuxPath.data(), static_cast<int>(linuxPath.size()), wide.data(), size);
    return vsthost::windowsPath(wide);
}

Process::Process(const std::wstring& program, const std::wstring& arguments) {
    // The program is quoted as the first word so that a path with spaces stays one argument. The
    // arguments are appended as given, without quoting.
    std::wstring line = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
        info = {};
}

Process::~Process() {
    if (!info.hProcess) return;
    // A test that failed half-way must not leave its installer behind.
    if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info.hProcess, 99);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

std::optional<DWORD> Process::wait(DWORD ms) {
    // A process that never started and one still running after ms both give nullopt.
    if (!info.hProcess || WaitForSingleObject(info.hProcess, ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    return code;
}

std::wstring className(HWND window) {
    wchar_t name[256] = {};
    // The zeroed buffer keeps the result terminated, so a failed call gives an empty name; longer
    // names are cut at 255 characters.
    GetClassNameW(window, name, 256);
    return name;
}

namespace {

// Returning TRUE continues the enumeration, so every window is appended to the vector passed as
// context.
BOOL CALLBACK collect(HWND window, LPARAM context) {
    auto& list = *reinterpret_cast<std::vector<HWND>*>(context);
    list.push_back(window);
    return TRUE;
}

// The first of windowsOf with the given owner, or with any owner.
HWND search(DWORD process, const wchar_t* name, bool anyOwner, HWND owner) {
    for (HWND window : windowsOf(process, name))
        if (anyOwner || GetWindow(window, GW_OWNER) == owner) return window;
    return nullptr;
}

} // namespace

std::vector<HWND> windowsOf(DWORD process, const wchar_t* name) {
    std::vector<HWND> all, found;
    EnumWindows(collect, reinterpret_cast<LPARAM>(&all));
    for (HWND window : all) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        // A window passes only if it belongs to the process, is visible and has exactly the class
        // name.
        if (owner == process && IsWindowVisible(window) && className(window) == name) found.push_back(window);
    }
    return found;
}

HWND findWindow(DWORD process, const wchar_t* name, DWORD ms) {
    HWND found = nullptr;
    // The lambda keeps the window found by the last check, so the result is null once ms pass
    // without a match.
    waitUntil([&] { return (found = search(process, name, true, nullptr)) != nullptr; }, ms);
    return found;
}

std::wstring text(HWND window, DWORD ms) {
    // On a timeout or a failed send the buffer stays zeroed, so the result is empty.
    std::vector<wchar_t> buffer(32768, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                        SMTO_NORMAL, ms, &copied);
    return std::wstring(buffer.data());
}

std::vector<HWND> children(HWND parent) {
    std::vector<HWND> all, direct;
    // EnumChildWindows reaches descendants at every depth; the GetParent filter keeps only the
    // direct children.
    EnumChildWindows(parent, collect, reinterpret_cast<LPARAM>(&all));
    for (HWND child : all)
        if (GetParent(child) == parent) direct.push_back(child);
    return direct;
}

std::optional<Box> findMessageBox(DWORD process, HWND owner, DWORD ms) {
    // The deadline starts before the search, so reading the box gets only the time the search
    // left.
    const Deadline by{std::chrono::milliseconds(ms)};
    HWND box = nullptr;
    if (!waitUntil([&] { return (box = search(process, dialogClass, false, owner)) != nullptr; }, ms))
        return std::nullopt;
    return readBox(box, millisecondsLeft(by));
}

Box readBox(HWND box, DWORD ms) {
    const Deadline by{std::chrono::milliseconds(ms)};
    Box result;
    result.window = box;
    result.caption = text(box, millisecondsLeft(by));
    // The text is the box's one static control that is not its icon.
    for (HWND child : children(box)) {
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        // SS_TYPEMASK isolates the static's type so that icon statics are skipped. If several
        // texts qualify, the last non-empty one is kept.
        if (className(child) != L"Static" || (style & SS_TYPEMASK) == SS_ICON) continue;
        const std::wstring words = text(child, millisecondsLeft(by));
        if (!words.empty()) result.text = words;
    }
    return result;
}

bool anyMessageBox(DWORD process) {
    return search(process, dialogClass, true, nullptr) != nullptr;
}

RECT placement(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    // The RECT's two corners are mapped as two POINTs from screen coordinates into the parent's
    // client coordinates.
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool type(HWND edit, const std::wstring& typed, DWORD ms) {
    const Deadline by{std::chrono::milliseconds(ms)};
    // Select-all followed by a backspace clears the old text. Everything is posted, so the edit's
    // thread handles the messages in order, and success is known only by reading the text back.
    PostMessageW(edit, EM_SETSEL, 0, -1);
    PostMessageW(edit, WM_CHAR, VK_BACK, 0);
    for (wchar_t c : typed)
        PostMessageW(edit, WM_CHAR, c, 1);
    return waitUntil([&] { return text(edit, millisecondsLeft(by)) == typed; }, ms);
}

void click(HWND button) {
    PostMessageW(button, BM_CLICK, 0, 0);
}

bool answer(const Box& box, int id, DWORD ms) {
    // The message is the WM_COMMAND a click on that button would send, with the button's handle as
    // lParam.
    PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box.window, id)));
    // The next box must not be mistaken for this one while it closes.
    return waitUntil([&] { return !IsWindow(box.window); }, ms);
}

void dispatchQueued() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Translating turns key messages into WM_CHAR before dispatch. The loop ends when the
        // queue is empty.
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool screenshot(const std::wstring& folder, const std::wstring& name, DWORD ms) {
    if (folder.empty()) return true;
    const std::wstring ready = folder + L"\\" + name + L".ready";
    const std::wstring done = folder + L"\\" + name + L".done";
    // A stale .done file is removed first, so an earlier answer is not taken for this one.
    DeleteFileW(done.c_str());
    // CREATE_ALWAYS leaves an empty marker file, and its handle is closed at once. If creation
    // fails, the wait still runs until ms pass.
    HANDLE file = CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return waitUntil([&] { return GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, ms);
}

std::vector<char> fileBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool haveXdotool() {
    // VELK_XDOTOOL is a string fixed at build time; an empty string means xdotool was not found.
    return VELK_XDOTOOL[0] != '\0';
}

bool xdotool(const std::wstring& arguments) {
    if (!haveXdotool()) return false;
    const std::wstring program = windowsPath(VELK_XDOTOOL);
    std::wstring line = L"xdotool " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Wine starts a Unix program with no Windows process, and its
    // CreateProcessW then fills `info` with whatever its own stack held: the
    // handles in it are not this program's to close. Closing them once closed
    // this program's standard output, and every later line was lost.
    PROCESS_INFORMATION info{};
    // The result says only whether the start call succeeded; xdotool's own outcome is never seen.
    return CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &info) != 0;
}

ClientImage copyClient(HWND window) {
    ClientImage image;
    RECT client{};
    GetClientRect(window, &client);
    // GetClientRect always starts at (0, 0), so right and bottom are the width and height.
    image.width = client.right;
    image.height = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC source = GetDC(window);
    HDC copy = CreateCompatibleDC(source);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(copy, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(copy, bitmap);
    // bits stays null when the DIB section could not be made. In that case, or when the copy
    // fails, bits stays empty.
    const bool copied = bits && BitBlt(copy, 0, 0, image.width, image.height, source, 0, 0, SRCCOPY);
    // GdiFlush makes the batched GDI drawing finish before the pixels are read.
    GdiFlush();
    if (copied) {
        const auto* bgra = static_cast<const uint32_t*>(bits);
        image.bits.reserve(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
        // For a 200×100 client this gives 20000 values, and row y starts at index y*200.
        for (size_t i = 0; i < static_cast<size_t>(image.width) * static_cast<size_t>(image.height); ++i)
            image.bits.push_back(bgra[i] & 0x00FFFFFFu); // whatever the fourth byte holds
    }
    // The old bitmap is selected back in before the DIB is deleted, so the DIB is no longer
    // selected when it goes.
    SelectObject(copy, previous);
    DeleteObject(bitmap);
    DeleteDC(copy);
    ReleaseDC(window, source);
    return image;
}

uint32_t ClientImage::at(LONG x, LONG y) const {
    if (bits.empty() || x < 0 || y < 0 || x >= width || y >= height) return outside;
    return bits[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

uint32_t ClientImage::mostCommon(const RECT& r) const {
    // Points beyond the image count as `outside`. On a tie, max_element keeps the first maximum,
    // which is the smallest value because std::map is ordered.
    std::map<uint32_t, int> seen;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x)
            ++seen[at(x, y)];
    if (seen.empty()) return outside;
    return std::max_element(seen.begin(), seen.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

ClientImage::Ink ClientImage::ink(const RECT& r) const {
    Ink found;
    const uint32_t ground = mostCommon(r);
    if (ground == outside) return found;
    // Sums the absolute per-channel differences: ground 0xFFFFFF against v 0x000000 gives 765.
    auto distance = [&](uint32_t v) {
        int sum = 0;
        for (int shift : {16, 8, 0})
            sum += std::abs(static_cast<int>(v >> shift & 0xFF) - static_cast<int>(ground >> shift & 0xFF));
        return sum;
    };
    // Columns are the outer loop, so first is the leftmost column with ink and last the rightmost.
    // Because the test is strictly greater, the earliest pixel found wins a tie in distance.
    for (LONG x = r.left; x < r.right; ++x)
        for (LONG y = r.top; y < r.bottom; ++y) {
            const uint32_t v = at(x, y);
            if (v == ground) continue;
            if (found.first < 0 || distance(v) > distance(found.value)) found.value = v;
            if (found.first < 0) found.first = x;
            found.last = x;
        }
    return found;
}

} // namespace velktest
