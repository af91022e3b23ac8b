// The installer's window as a person meets it, driven from outside under Wine:
// the caption, the controls, the pointer's shape over them, the folder picker,
// the install flow with its message boxes, the status text and the button
// state (also while the files are written), refusals, a failed rename,
// incomplete packages and the command lines that open the window.
//
// Arguments: --setup EXE --plugin FILE --payload DIR --work DIR --font-reader DLL
//            --rename-hold DLL [--shots DIR] [--incomplete EXE]... [--budget SECONDS]
//            (Linux paths)
#include <gtest/gtest.h>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "plugin/text/text.hpp"
#include "tests/installer/font_reader.hpp"
#include "tests/installer/rename_hold.hpp"
#include "tests/support/window_probe.hpp"

namespace {

std::wstring setupProgram, pluginFile, payloadFolder, workFolder, shotsFolder, fontReader, renameHold;
std::vector<std::wstring> incompletePrograms;
// The driver's whole budget (--budget, in seconds; none when not given).
std::chrono::seconds driverBudget{0};

// A test's one budget for its waits: an even share of the driver's, and no
// more than the tests' patience, so that even a run in which every test spends
// its own ends by itself, with the message of each, before window_test.sh has
// to stop the driver.
velktest::Deadline testDeadline() {
    const int tests = std::max(1, testing::UnitTest::GetInstance()->test_to_run_count());
    std::chrono::steady_clock::duration share = velktest::patience;
    if (driverBudget.count() > 0)
        share = std::min(share, std::chrono::steady_clock::duration(driverBudget / tests));
    return velktest::Deadline(share);
}

const wchar_t* const installedFiles[][2] = {
    {L"VELK beta.dll", nullptr}, // compared with the plug-in file
    {L"One_Shots\\VELK_Bell_C4.wav", L"VELK_Bell_C4.wav"},
    {L"One_Shots\\VELK_Pluck_C4.wav", L"VELK_Pluck_C4.wav"},
    {L"One_Shots\\VELK_Soft_C4.wav", L"VELK_Soft_C4.wav"},
    {L"LEEME-VELK.txt", L"LEEME-VELK.txt"},
};

std::vector<char> source(size_t row) {
    return velktest::fileBytes(installedFiles[row][1] ? payloadFolder + L"\\" + installedFiles[row][1]
                                                      : pluginFile);
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A fresh folder under the work folder (removed by the wrapper script first).
std::wstring folder(const wchar_t* name) {
    const std::wstring path = workFolder + L"\\" + name;
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

void writeFile(const std::wstring& path, const char* bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes, static_cast<DWORD>(std::strlen(bytes)), &written, nullptr);
    CloseHandle(file);
}

FILETIME modified(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

void expectInstalled(const std::wstring& installFolder) {
    for (size_t row = 0; row < 5; ++row) {
        const std::wstring path = installFolder + L"\\" + installedFiles[row][0];
        EXPECT_TRUE(velktest::fileBytes(path) == source(row)) << "differs: " << testing::PrintToString(path);
        EXPECT_FALSE(exists(path + L".velk-new"));
    }
}

std::wstring successText(const std::wstring& installFolder) {
    return L"VELK beta está instalado en:\n" + installFolder +
           L"\n\nEn FL Studio:\nOptions > Manage plugins > añade esta carpeta > Find installed plugins.\n\n"
           L"Es VST2 para Windows de 64 bits, no VST3.\nLos proyectos con versiones anteriores no se "
           L"modifican.\n\n"
           L"Para desinstalar: cierra el DAW y elimina únicamente esta carpeta VELK beta, conservando antes "
           L"tus "
           L"archivos personales.";
}

const wchar_t updateQuestion[] =
    L"Se actualizarán solo los archivos de VELK incluidos en este instalador. Cierra tu "
    L"DAW antes de continuar. ¿Actualizar?";
const wchar_t readyStatus[] = L"Elige una carpeta y pulsa Instalar.";
const wchar_t installedStatus[] = L"Instalado. Añade esta carpeta al buscador de plugins de tu DAW.";
const wchar_t failedStatus[] = L"No se completó la instalación.";

// One running installer with its window and the controls the tests use; its
// waits share the test's deadline.
struct Installer {
    explicit Installer(const velktest::Deadline& testDeadline, const std::wstring& arguments = L"")
        : deadline(testDeadline), process(setupProgram, arguments) {
        window = velktest::findWindow(process.id(), L"VelkBetaInstaller13", left());
        if (!window) return;
        controls = velktest::children(window);
        if (controls.size() == 10) {
            edit = controls[4];
            choose = controls[5];
            status = controls[7];
            install = controls[8];
            close = controls[9];
        }
    }

    // What is left of the test's deadline, for the next wait.
    DWORD left() const { return velktest::millisecondsLeft(deadline); }
    // A control's text, as read within what is left of the test's deadline.
    std::wstring text(HWND control) const { return velktest::text(control, left()); }

    // Closes through "Cerrar" and returns the exit code (-1: still running).
    long closeWindow() {
        velktest::click(close);
        const std::optional<DWORD> code = process.wait(left());
        return code ? static_cast<long>(*code) : -1;
    }

    velktest::Box expectBox(const wchar_t* caption) {
        std::optional<velktest::Box> box = velktest::findMessageBox(process.id(), window, left());
        if (!box) {
            ADD_FAILURE() << "no message box " << testing::PrintToString(std::wstring(caption));
            return {};
        }
        EXPECT_EQ(box->caption, caption);
        return *box;
    }

    const velktest::Deadline& deadline;
    velktest::Process process;
    HWND window = nullptr;
    std::vector<HWND> controls;
    HWND edit = nullptr, choose = nullptr, status = nullptr, install = nullptr, close = nullptr;
};

std::wstring defaultFolder() {
    wchar_t* local = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local)))
        folder = std::wstring(local) + L"\\Programs\\VELK\\VstPlugins\\VELK beta";
    CoTaskMemFree(local);
    return folder;
}

struct Font {
    LONG height;
    LONG weight;
    bool operator==(const Font& o) const { return height == o.height && weight == o.weight; }
};
constexpr Font titleFont{-34, 700}, bodyFont{-16, 400};

void PrintTo(const Font& font, std::ostream* out) {
    *out << "height " << font.height << ", weight " << font.weight;
}

// The font of each control as the installer holds it. A font handle means
// nothing outside the process that made it, so the font reader's hook reads
// it on the installer's thread and posts it back to this one.
std::vector<std::optional<Font>> fontsOf(HWND window, const std::vector<HWND>& controls, DWORD ms) {
    std::vector<std::optional<Font>> fonts(controls.size());
    const HMODULE library = LoadLibraryW(fontReader.c_str());
    const auto hook =
        reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(library, fontreader::hookName)));
    const HHOOK set =
        hook ? SetWindowsHookExW(WH_GETMESSAGE, hook, library, GetWindowThreadProcessId(window, nullptr))
             : nullptr;
    if (!set) {
        ADD_FAILURE() << "the font reader's hook was not set";
        if (library) FreeLibrary(library);
        return fonts;
    }
    MSG answer;
    PeekMessageW(&answer, nullptr, 0, 0, PM_NOREMOVE); // this thread's queue, for the answers
    const UINT request = RegisterWindowMessageW(fontreader::request);
    for (HWND control : controls)
        PostMessageW(window, request, GetCurrentThreadId(), reinterpret_cast<LPARAM>(control));
    size_t answered = 0;
    const bool all = velktest::waitUntil(
        [&] {
            while (PeekMessageW(&answer, nullptr, fontreader::reply, fontreader::reply, PM_REMOVE)) {
                for (size_t i = 0; i < controls.size(); ++i)
                    if (reinterpret_cast<WPARAM>(controls[i]) == answer.wParam &&
                        answer.lParam != fontreader::unknown)
                        fonts[i] = Font{fontreader::height(answer.lParam), fontreader::weight(answer.lParam)};
                ++answered;
            }
            return answered == controls.size();
        },
        ms);
    EXPECT_TRUE(all) << "the font reader answered for " << answered << " of " << controls.size()
                     << " controls";
    UnhookWindowsHookEx(set);
    FreeLibrary(library);
    return fonts;
}

// The client area of a window as it shows now, read from the window's device
// context, as COLORREF values.
class ClientPixels {
  public:
    explicit ClientPixels(HWND window) : image_(velktest::copyClient(window)) {}
    bool read() const { return !image_.bits.empty(); }
    COLORREF at(LONG x, LONG y) const { return colour(image_.at(x, y)); }
    // The most common colour of r (what a control draws its text on).
    COLORREF ground(const RECT& r) const { return colour(image_.mostCommon(r)); }
    // The colour of every pixel of r's outermost ring, or CLR_INVALID when they differ.
    COLORREF ring(const RECT& r) const {
        const COLORREF first = at(r.left, r.top);
        for (LONG x = r.left; x < r.right; ++x)
            if (at(x, r.top) != first || at(x, r.bottom - 1) != first) return CLR_INVALID;
        for (LONG y = r.top; y < r.bottom; ++y)
            if (at(r.left, y) != first || at(r.right - 1, y) != first) return CLR_INVALID;
        return first;
    }
    // The colour a text in r is drawn in, CLR_INVALID when r holds none
    // (ClientImage::ink).
    COLORREF ink(const RECT& r) const { return colour(image_.ink(r).value); }
    // Whether r holds a pixel of another colour than c.
    bool holdsOtherThan(const RECT& r, COLORREF c) const {
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                if (at(x, y) != c) return true;
        return false;
    }

  private:
    // An image's value (0x00RRGGBB) as a COLORREF, CLR_INVALID where there is none.
    static COLORREF colour(uint32_t v) {
        return v == velktest::ClientImage::outside ? CLR_INVALID
                                                   : RGB(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF);
    }
    velktest::ClientImage image_;
};

std::string rgbText(COLORREF c) {
    if (c == CLR_INVALID) return "no one colour";
    return "rgb(" + std::to_string(GetRValue(c)) + ", " + std::to_string(GetGValue(c)) + ", " +
           std::to_string(GetBValue(c)) + ")";
}

struct ControlRow {
    const wchar_t* className;
    const wchar_t* text;
    int id;
    LONG style; // added to WS_CHILD | WS_VISIBLE
    RECT rect;
    Font font;
    COLORREF ink; // the colour its text is drawn in
};

// A control for a failure message: its class and its text's first line.
std::string controlName(const ControlRow& row) {
    if (!row.text) return palmtone::utf8(row.className) + " (the folder)";
    const std::wstring text = row.text;
    return palmtone::utf8(row.className) + " \"" + palmtone::utf8(text.substr(0, text.find(L'\n'))) + "\"";
}

// Where a control's text lies, away from what else it draws: a label's whole
// rectangle, an edit's inside its border, a button's middle rows inside its
// edges and focus rectangle.
RECT textArea(const ControlRow& row) {
    const RECT r = row.rect;
    const std::wstring kind = row.className;
    if (kind == L"Edit") return {r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
    if (kind == L"Button") {
        const LONG middle = (r.top + r.bottom) / 2;
        return {r.left + 8, middle - 6, r.right - 8, middle + 6};
    }
    return r;
}

TEST(SetupWindow, ShowsTitleControlsAndDefaultFolder) {
    const velktest::Deadline deadline = testDeadline();
    Installer setup(deadline);
    ASSERT_TRUE(setup.window) << "no installer window showed";
    wchar_t title[128] = {};
    GetWindowTextW(setup.window, title, 128);
    EXPECT_STREQ(title, L"VELK beta · Instalador 1.3.0");
    const LONG style = GetWindowLongW(setup.window, GWL_STYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    RECT outer{};
    GetWindowRect(setup.window, &outer);
    EXPECT_EQ(outer.right - outer.left, 650);
    EXPECT_EQ(outer.bottom - outer.top, 520);
    // The caption begins with the window's icon, a click on which opens the
    // window's menu: the window itself says what lies at a point of its frame.
    POINT corner{0, 0};
    ClientToScreen(setup.window, &corner);
    const POINT icon{corner.x + GetSystemMetrics(SM_CXSMICON) / 2,
                     corner.y - GetSystemMetrics(SM_CYCAPTION) / 2};
    DWORD_PTR hit = HTNOWHERE;
    SendMessageTimeoutW(setup.window, WM_NCHITTEST, 0, MAKELPARAM(icon.x, icon.y), SMTO_NORMAL, setup.left(),
                        &hit);
    EXPECT_EQ(hit, static_cast<DWORD_PTR>(HTSYSMENU))
        << "the caption shows no icon at its left, where a click opens the window's menu: the window "
           "takes that point for hit-test code "
        << hit << " (" << HTCAPTION << " is the bare caption)";

    // The labels' own colour; the edit and the buttons keep the system's.
    const COLORREF label = RGB(233, 255, 79);
    const COLORREF typed = GetSysColor(COLOR_WINDOWTEXT), button = GetSysColor(COLOR_BTNTEXT);
    const ControlRow rows[] = {
        {L"Static", L"VELK beta", 0, 0, {30, 24, 590, 72}, titleFont, label},
        {L"Static",
         L"ACORDES CON UNA TECLA · VST2 · WINDOWS 64 BITS",
         0,
         0,
         {32, 80, 602, 106},
         bodyFont,
         label},
        {L"Static",
         L"Versión 1.3.0. Cierra FL Studio o tu DAW antes de instalar.\nIncluye el plugin y tres one shots "
         L"originales. No modifica tus proyectos.",
         0,
         0,
         {32, 128, 602, 186},
         bodyFont,
         label},
        {L"Static", L"Carpeta del instrumento", 0, 0, {32, 208, 592, 232}, bodyFont, label},
        // Without WS_BORDER: the edit control takes it out of its style and
        // draws a border of its own, which the pixels below show.
        {L"Edit", nullptr, 100, WS_TABSTOP | ES_AUTOHSCROLL, {32, 238, 488, 268}, bodyFont, typed},
        {L"Button", L"Elegir…", 101, WS_TABSTOP, {500, 238, 598, 268}, bodyFont, button},
        {L"Static",
         L"Instalación sin permisos de administrador. Tu DAW debe admitir VST2 x64.\nSin cambios en el "
         L"registro, "
         L"sin servicios y sin conexión a Internet.",
         0,
         0,
         {32, 294, 602, 352},
         bodyFont,
         label},
        {L"Static", readyStatus, 0, 0, {32, 365, 602, 407}, bodyFont, label},
        {L"Button", L"Instalar", 102, WS_TABSTOP | BS_DEFPUSHBUTTON, {380, 424, 484, 462}, bodyFont, button},
        {L"Button", L"Cerrar", 103, WS_TABSTOP, {496, 424, 600, 462}, bodyFont, button},
    };
    ASSERT_EQ(setup.controls.size(), 10u);
    const std::vector<std::optional<Font>> fonts = fontsOf(setup.window, setup.controls, setup.left());
    for (size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i + 1);
        HWND control = setup.controls[i];
        EXPECT_EQ(velktest::className(control), rows[i].className);
        if (rows[i].text) {
            EXPECT_EQ(setup.text(control), rows[i].text);
        }
        EXPECT_EQ(GetDlgCtrlID(control), rows[i].id);
        const LONG given = GetWindowLongW(control, GWL_STYLE);
        const LONG wanted = WS_CHILD | WS_VISIBLE | rows[i].style;
        EXPECT_EQ(given, wanted) << std::hex << "style bits beyond the wanted ones: 0x" << (given & ~wanted)
                                 << ", missing: 0x" << (wanted & ~given);
        EXPECT_EQ(fonts[i], rows[i].font);
        const RECT r = velktest::placement(control);
        EXPECT_EQ(r.left, rows[i].rect.left);
        EXPECT_EQ(r.top, rows[i].rect.top);
        EXPECT_EQ(r.right, rows[i].rect.right);
        EXPECT_EQ(r.bottom, rows[i].rect.bottom);
        EXPECT_TRUE(IsWindowEnabled(control));
    }
    EXPECT_EQ(setup.text(setup.edit), defaultFolder());

    // As a person sees it, once every control has painted (its text shows,
    // and a label's or the edit's text or border, where the window's own paint
    // left them one dark colour): the client area and the labels dark, each
    // text in its colour, the edit framed by a border.
    const COLORREF background = RGB(16, 18, 14);
    std::optional<ClientPixels> shown;
    std::string unpainted;
    velktest::waitUntil(
        [&] {
            shown.emplace(setup.window);
            unpainted.clear();
            for (size_t i = 0; i < 10; ++i)
                if (((rows[i].className == std::wstring(L"Static") ||
                      rows[i].className == std::wstring(L"Edit")) &&
                     !shown->holdsOtherThan(rows[i].rect, shown->at(rows[i].rect.left, rows[i].rect.top))) ||
                    shown->ink(textArea(rows[i])) == CLR_INVALID)
                    unpainted += " " + std::to_string(i + 1);
            return unpainted.empty() && shown->at(8, 8) == background;
        },
        setup.left());
    ASSERT_TRUE(unpainted.empty()) << "the controls of rows" << unpainted << " never painted"
                                   << (shown->read() ? "" : " (the window's pixels could not be read)");
    EXPECT_TRUE(shown->at(8, 8) == background) << "the client area is " << rgbText(shown->at(8, 8));
    for (size_t i = 0; i < 10; ++i) {
        if (rows[i].className != std::wstring(L"Static")) continue;
        const COLORREF ground = shown->ground(rows[i].rect);
        EXPECT_TRUE(ground == background)
            << "the label of row " << i + 1 << " is drawn on " << rgbText(ground)
            << ", not on the window's background " << rgbText(background);
    }
    // Each text in its own colour, read where a glyph covers a whole pixel.
    for (size_t i = 0; i < 10; ++i) {
        const COLORREF ink = shown->ink(textArea(rows[i]));
        EXPECT_TRUE(ink == rows[i].ink)
            << "the text of row " << i + 1 << ", " << controlName(rows[i]) << ", is drawn in " << rgbText(ink)
            << ", not in " << rgbText(rows[i].ink);
    }
    const RECT edit = rows[4].rect;
    const COLORREF border = shown->ring(edit);
    const COLORREF inside = shown->ground({edit.left + 1, edit.top + 1, edit.right - 1, edit.bottom - 1});
    EXPECT_TRUE(border != CLR_INVALID && border != inside)
        << "the folder edit has no border: its outermost pixels are " << rgbText(border) << ", its inside "
        << rgbText(inside);

    EXPECT_TRUE(velktest::screenshot(shotsFolder, L"installer-window", setup.left()))
        << "nobody took the screenshot";
    EXPECT_EQ(setup.closeWindow(), 0) << "-1: still running";
}

// The pointer's shape that the installer's thread shows now (the foreground
// window's thread), null when it cannot be read.
HCURSOR shownCursor() {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    return GetCursorInfo(&info) ? info.hCursor : nullptr;
}

// Places the real pointer (Wine reads it from the X server) at a point of a
// window's client area; false when it never got there.
bool pointAt(HWND window, POINT at, DWORD ms) {
    ClientToScreen(window, &at);
    SetCursorPos(at.x, at.y);
    return velktest::waitUntil(
        [&] {
            POINT now{};
            return GetCursorPos(&now) && now.x == at.x && now.y == at.y;
        },
        ms);
}

// The pointer takes the shape of what lies under it: an I-beam over the folder
// edit, the arrow over the buttons and over the window's own background, the
// labels included (they leave the pointer to the window). Each place is
// reached from the edit, so a shape left over from the edit shows.
TEST(SetupWindow, PointerIsAnArrowOverTheWindowAndAnIBeamOverTheFolder) {
    const velktest::Deadline deadline = testDeadline();
    ASSERT_TRUE(velktest::haveXdotool()) << "xdotool is missing (tools/build-all installs it)";
    Installer setup(deadline);
    ASSERT_TRUE(setup.window) << "no installer window showed";
    ASSERT_EQ(setup.controls.size(), 10u);

    // A real click into the edit: the installer's thread has read the pointer
    // over the edit once the edit has the focus.
    const POINT overEdit{40, 15};
    ASSERT_TRUE(pointAt(setup.edit, overEdit, setup.left())) << "the pointer never reached the folder edit";
    const DWORD thread = GetWindowThreadProcessId(setup.window, nullptr);
    ASSERT_TRUE(velktest::xdotool(L"click 1"));
    ASSERT_TRUE(velktest::waitUntil(
        [&] {
            GUITHREADINFO gui{};
            gui.cbSize = sizeof gui;
            return GetGUIThreadInfo(thread, &gui) && gui.hwndFocus == setup.edit;
        },
        setup.left()))
        << "a click on the folder edit never gave it the focus";
    const HCURSOR beam = shownCursor();
    ASSERT_TRUE(beam) << "the pointer's shape over the folder edit could not be read";

    ASSERT_TRUE(pointAt(setup.install, {52, 19}, setup.left())) << "the pointer never reached \"Instalar\"";
    ASSERT_TRUE(velktest::waitUntil([&] { return shownCursor() != beam; }, setup.left()))
        << "over \"Instalar\" the pointer keeps the folder edit's I-beam";
    const HCURSOR arrow = shownCursor();

    const struct {
        const char* place;
        POINT at; // in the window's client area
    } places[] = {
        {"the margin left of the folder edit", {16, 253}},
        {"the label \"Carpeta del instrumento\"", {60, 220}},
        {"the gap between \"Instalar\" and \"Cerrar\"", {490, 443}},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.place);
        ASSERT_TRUE(pointAt(setup.edit, overEdit, setup.left()))
            << "the pointer never reached the folder edit";
        ASSERT_TRUE(velktest::waitUntil([&] { return shownCursor() == beam; }, setup.left()))
            << "over the folder edit the pointer never showed its I-beam again";
        ASSERT_TRUE(pointAt(setup.window, place.at, setup.left())) << "the pointer never got there";
        ASSERT_TRUE(velktest::waitUntil([&] { return shownCursor() == arrow; }, setup.left()))
            << "over " << place.place << " the pointer "
            << (shownCursor() == beam ? "keeps the folder edit's I-beam" : "has another shape")
            << " instead of the arrow the buttons show";
    }
    EXPECT_EQ(setup.closeWindow(), 0) << "-1: still running";
}

TEST(SetupWindow, EmptyFolderIsRefusedAndNothingChanges) {
    const velktest::Deadline deadline = testDeadline();
    Installer setup(deadline);
    ASSERT_TRUE(setup.window) << "no installer window showed";
    ASSERT_TRUE(velktest::type(setup.edit, L"", setup.left())) << "the edit never held the typed text";
    velktest::click(setup.install);
    velktest::Box box = setup.expectBox(L"Revisa la carpeta");
    EXPECT_EQ(box.text, L"Elige una carpeta completa de tu usuario.");
    EXPECT_TRUE(velktest::answer(box, IDOK, setup.left())) << "the box stayed open";
    EXPECT_TRUE(
        velktest::waitUntil([&] { return !velktest::anyMessageBox(setup.process.id()); }, setup.left()))
        << "a message box stayed open";
    EXPECT_EQ(setup.text(setup.edit), L"");
    EXPECT_TRUE(IsWindowEnabled(setup.install));
    EXPECT_EQ(setup.text(setup.status), readyStatus);

    // A drive root typed by hand is refused the same way and stays as typed.
    ASSERT_TRUE(velktest::type(setup.edit, L"Z:/", setup.left())) << "the edit never held the typed text";
    velktest::click(setup.install);
    box = setup.expectBox(L"Revisa la carpeta");
    EXPECT_TRUE(velktest::answer(box, IDOK, setup.left())) << "the box stayed open";
    EXPECT_TRUE(
        velktest::waitUntil([&] { return !velktest::anyMessageBox(setup.process.id()); }, setup.left()))
        << "a message box stayed open";
    EXPECT_EQ(setup.text(setup.edit), L"Z:/");

    // The close box ends the program too.
    PostMessageW(setup.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(setup.process.wait(setup.left()).value_or(99), 0u) << "99: still running";
}

TEST(SetupWindow, InstallsIntoATypedFolderThenAsksBeforeUpdating) {
    const velktest::Deadline deadline = testDeadline();
    const std::wstring base = folder(L"typed");
    std::wstring typed = base;
    for (wchar_t& c : typed)
        if (c == L'\\') c = L'/';
    const std::wstring installFolder = base + L"\\VELK beta";
    {
        Installer setup(deadline);
        ASSERT_TRUE(setup.window) << "no installer window showed";
        ASSERT_TRUE(velktest::type(setup.edit, typed, setup.left())) << "the edit never held the typed text";
        velktest::click(setup.install);
        velktest::Box box = setup.expectBox(L"VELK beta instalado");
        EXPECT_EQ(box.text, successText(installFolder));
        EXPECT_EQ(setup.text(setup.edit), installFolder);
        EXPECT_EQ(setup.text(setup.status), installedStatus);
        EXPECT_FALSE(IsWindowEnabled(setup.install));
        EXPECT_EQ(setup.text(setup.install), L"Instalar"); // renamed only after the box
        EXPECT_TRUE(velktest::answer(box, IDOK, setup.left())) << "the box stayed open";
        EXPECT_TRUE(
            velktest::waitUntil([&] { return setup.text(setup.install) == L"Instalado"; }, setup.left()))
            << "the install button never read \"Instalado\"";
        EXPECT_FALSE(IsWindowEnabled(setup.install));
        expectInstalled(installFolder);
        EXPECT_TRUE(velktest::screenshot(shotsFolder, L"installer-installed", setup.left()))
            << "nobody took the screenshot";
        EXPECT_EQ(setup.closeWindow(), 0) << "-1: still running";
    }

    const FILETIME before = modified(installFolder + L"\\VELK beta.dll");
    Installer setup(deadline);
    ASSERT_TRUE(setup.window) << "no installer window showed";
    ASSERT_TRUE(velktest::type(setup.edit, typed, setup.left())) << "the edit never held the typed text";
    velktest::click(setup.install);
    velktest::Box question = setup.expectBox(L"Actualizar VELK beta");
    EXPECT_EQ(question.text, updateQuestion);
    EXPECT_TRUE(velktest::answer(question, IDNO, setup.left())) << "the box stayed open";
    EXPECT_TRUE(
        velktest::waitUntil([&] { return !velktest::anyMessageBox(setup.process.id()); }, setup.left()))
        << "a message box stayed open";
    EXPECT_EQ(setup.text(setup.edit), installFolder); // normalised even when declined
    EXPECT_EQ(setup.text(setup.status), readyStatus);
    EXPECT_TRUE(IsWindowEnabled(setup.install));
    const FILETIME after = modified(installFolder + L"\\VELK beta.dll");
    EXPECT_EQ(CompareFileTime(&before, &after), 0);

    velktest::click(setup.install);
    question = setup.expectBox(L"Actualizar VELK beta");
    EXPECT_TRUE(velktest::answer(question, IDYES, setup.left())) << "the box stayed open";
    velktest::Box done = setup.expectBox(L"VELK beta instalado");
    EXPECT_TRUE(velktest::answer(done, IDOK, setup.left())) << "the box stayed open";
    EXPECT_TRUE(velktest::waitUntil([&] { return setup.text(setup.install) == L"Instalado"; }, setup.left()))
        << "the install button never read \"Instalado\"";
    expectInstalled(installFolder);
    EXPECT_EQ(setup.closeWindow(), 0) << "-1: still running";
}

// The folder picker's name field, where a typed folder is taken as the pick.
constexpr int pickerName = 0x480;

TEST(SetupWindow, PickedFolderGoesIntoTheEditAndIsInstalledInto) {
    const velktest::Deadline deadline = testDeadline();
    const std::wstring picked = folder(L"picked");
    const std::wstring installFolder = picked + L"\\VELK beta";
    Installer setup(deadline);
    ASSERT_TRUE(setup.window) << "no installer window showed";
    const std::wstring defaultText = setup.text(setup.edit);

    // The picker runs a modal loop on the installer's thread; this program
    // answers it as a person would, typing the folder and pressing its OK.
    velktest::click(setup.choose);
    const HWND picker = velktest::findWindow(setup.process.id(), velktest::dialogClass, setup.left());
    ASSERT_TRUE(picker) << "no folder picker showed after \"Elegir…\"";
    EXPECT_EQ(GetWindow(picker, GW_OWNER), setup.window);
    EXPECT_EQ(setup.text(picker), L"Elige la carpeta VST2; se añadirá una subcarpeta VELK beta");
    const HWND name = GetDlgItem(picker, pickerName);
    ASSERT_TRUE(name) << "the picker has no name field";
    ASSERT_TRUE(velktest::type(name, picked, setup.left()))
        << "the picker's name field never held the typed folder";
    EXPECT_TRUE(velktest::screenshot(shotsFolder, L"installer-picker", setup.left()))
        << "nobody took the screenshot";
    velktest::Box pickerBox;
    pickerBox.window = picker;
    ASSERT_TRUE(velktest::answer(pickerBox, IDOK, setup.left())) << "the picker stayed open";

    ASSERT_TRUE(velktest::waitUntil([&] { return setup.text(setup.edit) == installFolder; }, setup.left()))
        << "the picked folder never reached the edit, which holds "
        << testing::PrintToString(setup.text(setup.edit))
        << " (before the pick: " << testing::PrintToString(defaultText) << ")";

    velktest::click(setup.install);
    velktest::Box box = setup.expectBox(L"VELK beta instalado");
    EXPECT_EQ(box.text, successText(installFolder));
    EXPECT_TRUE(velktest::answer(box, IDOK, setup.left())) << "the box stayed open";
    expectInstalled(installFolder);
    EXPECT_EQ(setup.closeWindow(), 0) << "-1: still running";
}

// The picker keeps its own checks: a folder typed into it that does not exist
// is pointed out in a box over it.
TEST(SetupWindow, PickerPointsOutATypedFolderThatDoesNotExist) {
    const velktest::Deadline deadline = testDeadline();
    const std::wstring missing = workFolder + L"\\missing";
    Installer setup(deadline);
    ASSERT_TRUE(setup.window) << "no installer window showed";
    velktest::click(setup.choose);
    const HWND picker = velktest::findWindow(setup.process.id(), velktest::dialogClass, setup.left());
    ASSERT_TRUE(picker) << "no folder picker showed after \"Elegir…\"";
    const HWND name = GetDlgItem(picker, pickerName);
    ASSERT_TRUE(name) << "the picker has no name field";
    ASSERT_TRUE(velktest::type(name, missing, setup.left()))
        << "the picker's name field never held the typed folder";
    PostMessageW(picker, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(picker, IDOK)));

    std::optional<velktest::Box> box = velktest::findMessageBox(setup.process.id(), picker, setup.left());
    ASSERT_TRUE(box) << "the picker took a folder that does not exist without a word; the edit holds "
                     << testing::PrintToString(setup.text(setup.edit));
    EXPECT_NE(box->text, L"") << "the box over the picker says nothing";
    EXPECT_TRUE(velktest::answer(*box, IDOK, setup.left())) << "the box stayed open";
    // Whether the picker then stays open or closes is its own affair; a
    // picker still open is cancelled.
    PostMessageW(picker, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(picker, IDCANCEL)));
    EXPECT_TRUE(velktest::waitUntil([&] { return !IsWindow(picker); }, setup.left()))
        << "the picker stayed open";
    EXPECT_FALSE(exists(missing));
    EXPECT_EQ(setup.closeWindow(), 0) << "-1: still running";
}

TEST(SetupWindow, ReplacesOneShotsWithoutAskingWhenThePluginIsMissing) {
    const velktest::Deadline deadline = testDeadline();
    folder(L"shots-only");
    const std::wstring installFolder = folder(L"shots-only\\VELK beta");
    CreateDirectoryW((installFolder + L"\\One_Shots").c_str(), nullptr);
    writeFile(installFolder + L"\\One_Shots\\VELK_Bell_C4.wav", "old bell");
    writeFile(installFolder + L"\\LEEME-VELK.txt", "old read-me");

    Installer setup(deadline);
    ASSERT_TRUE(setup.window) << "no installer window showed";
    ASSERT_TRUE(velktest::type(setup.edit, installFolder, setup.left()))
        << "the edit never held the typed text";
    velktest::click(setup.install);
    velktest::Box box = setup.expectBox(L"VELK beta instalado");
    EXPECT_TRUE(velktest::answer(box, IDOK, setup.left())) << "the box stayed open";
    expectInstalled(installFolder);
    EXPECT_EQ(setup.closeWindow(), 0) << "-1: still running";
}

// Holds the installer's first rename of a written file until let go, through
// the rename hold hook (rename_hold.cpp) on the installer's thread: the moment
// its files are being written, as a person sees the window then. Declared
// before the Installer it holds, so that the hook is taken off only after the
// installer has ended.
class RenameHold {
  public:
    RenameHold(HWND window, DWORD ms)
        : held_(CreateEventW(nullptr, TRUE, FALSE, renamehold::heldEvent(GetCurrentThreadId()).c_str())),
          goOn_(CreateEventW(nullptr, TRUE, FALSE, renamehold::goOnEvent(GetCurrentThreadId()).c_str())),
          library_(LoadLibraryW(renameHold.c_str())) {
        const auto hook = library_ ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(
                                         GetProcAddress(library_, renamehold::hookName)))
                                   : nullptr;
        if (!held_ || !goOn_ || !hook) return;
        hook_ = SetWindowsHookExW(WH_GETMESSAGE, hook, library_, GetWindowThreadProcessId(window, nullptr));
        if (!hook_) return;
        MSG answer;
        PeekMessageW(&answer, nullptr, 0, 0, PM_NOREMOVE); // this thread's queue, for the answer
        PostMessageW(window, RegisterWindowMessageW(renamehold::arm), GetCurrentThreadId(), ms);
        velktest::waitUntil(
            [&] {
                if (!PeekMessageW(&answer, nullptr, renamehold::armed, renamehold::armed, PM_REMOVE))
                    return false;
                armed_ = answer.wParam == 1;
                return true;
            },
            ms);
    }
    ~RenameHold() {
        letGo();
        if (hook_) UnhookWindowsHookEx(hook_);
        if (library_) FreeLibrary(library_);
        if (held_) CloseHandle(held_);
        if (goOn_) CloseHandle(goOn_);
    }
    RenameHold(const RenameHold&) = delete;
    RenameHold& operator=(const RenameHold&) = delete;

    // Whether the installer's next rename will wait.
    bool armed() const { return armed_; }
    // Whether a rename waits, within ms.
    bool held(DWORD ms) const { return WaitForSingleObject(held_, ms) == WAIT_OBJECT_0; }
    void letGo() {
        if (goOn_) SetEvent(goOn_);
    }

  private:
    HANDLE held_, goOn_;
    HMODULE library_;
    HHOOK hook_ = nullptr;
    bool armed_ = false;
};

// A window's text as the system keeps it, read without its thread (which may
// be busy): the way GetWindowTextW reads another program's window.
std::wstring keptText(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// The install runs on the window's thread; while it writes the files, the
// window shows it: the status tells of the install and "Instalar" is off.
TEST(SetupWindow, WhileTheFilesAreWrittenTheStatusSaysSo) {
    const velktest::Deadline deadline = testDeadline();
    const std::wstring base = folder(L"while-writing");
    const std::wstring installFolder = base + L"\\VELK beta";
    std::optional<RenameHold> hold;
    Installer setup(deadline);
    ASSERT_TRUE(setup.window) << "no installer window showed";
    hold.emplace(setup.window, setup.left());
    ASSERT_TRUE(hold->armed()) << "the installer's renames could not be held";
    ASSERT_TRUE(velktest::type(setup.edit, base, setup.left())) << "the edit never held the typed text";
    velktest::click(setup.install);
    ASSERT_TRUE(hold->held(setup.left())) << "the installer never renamed a written file";
    EXPECT_EQ(keptText(setup.status), L"Instalando el instrumento y sus tres sonidos…")
        << "the status while the files are written";
    EXPECT_FALSE(IsWindowEnabled(setup.install)) << "\"Instalar\" can be pressed while the files are written";
    hold->letGo();

    velktest::Box box = setup.expectBox(L"VELK beta instalado");
    EXPECT_TRUE(velktest::answer(box, IDOK, setup.left())) << "the box stayed open";
    expectInstalled(installFolder);
    EXPECT_EQ(setup.closeWindow(), 0) << "-1: still running";
}

// The system's text for the error that moving a scratch file onto target
// gives here and now.
std::wstring moveError(const std::wstring& target) {
    const std::wstring from = folder(L"probe") + L"\\file";
    writeFile(from, "x");
    if (MoveFileExW(from.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return L"(the move succeeded)";
    const DWORD code = GetLastError();
    wchar_t* buffer = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                       FORMAT_MESSAGE_FROM_SYSTEM,
                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = buffer ? buffer : L"No se pudo completar la instalación.";
    LocalFree(buffer);
    return text;
}

const wchar_t renameFailed[] =
    L"No se pudo reemplazar un archivo. Cierra FL Studio u otro DAW y reintenta.\n";

TEST(SetupWindow, FailedRenameNamesTheSystemReasonAndKeepsWhatWasDone) {
    const velktest::Deadline deadline = testDeadline();
    folder(L"blocked");
    const std::wstring installFolder = folder(L"blocked\\VELK beta");
    CreateDirectoryW((installFolder + L"\\One_Shots").c_str(), nullptr);
    // A folder where the third one-shot goes: its rename must fail.
    const std::wstring blocker = installFolder + L"\\One_Shots\\VELK_Soft_C4.wav";
    CreateDirectoryW(blocker.c_str(), nullptr);
    const std::wstring expectedReason = moveError(blocker);
    ASSERT_NE(expectedReason, L"(the move succeeded)");

    Installer setup(deadline);
    ASSERT_TRUE(setup.window) << "no installer window showed";
    ASSERT_TRUE(velktest::type(setup.edit, installFolder, setup.left()))
        << "the edit never held the typed text";
    velktest::click(setup.install);
    velktest::Box box = setup.expectBox(L"VELK");
    EXPECT_EQ(box.text, renameFailed + expectedReason);
    EXPECT_EQ(setup.text(setup.status), failedStatus);
    EXPECT_TRUE(IsWindowEnabled(setup.install));
    EXPECT_TRUE(velktest::answer(box, IDOK, setup.left())) << "the box stayed open";
    EXPECT_TRUE(
        velktest::waitUntil([&] { return !velktest::anyMessageBox(setup.process.id()); }, setup.left()))
        << "a message box stayed open";
    EXPECT_EQ(setup.text(setup.install), L"Instalar");

    // The plug-in and the first two one-shots are in place; the rest waits
    // in its temporaries, and nothing was undone.
    for (size_t row = 0; row < 3; ++row)
        EXPECT_TRUE(velktest::fileBytes(installFolder + L"\\" + installedFiles[row][0]) == source(row))
            << row;
    EXPECT_TRUE(velktest::fileBytes(installFolder + L"\\One_Shots\\VELK_Soft_C4.wav.velk-new") == source(3));
    EXPECT_TRUE(velktest::fileBytes(installFolder + L"\\LEEME-VELK.txt.velk-new") == source(4));
    EXPECT_FALSE(exists(installFolder + L"\\LEEME-VELK.txt"));
    EXPECT_FALSE(exists(installFolder + L"\\VELK beta.dll.velk-new"));
    EXPECT_EQ(GetFileAttributesW((installFolder + L"\\One_Shots\\VELK_Soft_C4.wav").c_str()) &
                  FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(setup.closeWindow(), 0) << "-1: still running";
}

TEST(SetupWindow, PluginHeldOpenByAHostReplacesNothing) {
    const velktest::Deadline deadline = testDeadline();
    folder(L"held");
    const std::wstring installFolder = workFolder + L"\\held\\VELK beta";
    {
        velktest::Process first(setupProgram, L"--extract-test \"" + installFolder + L"\"");
        ASSERT_EQ(first.wait(velktest::millisecondsLeft(deadline)).value_or(99), 0u) << "99: still running";
    }
    for (size_t row = 0; row < 5; ++row)
        writeFile(installFolder + L"\\" + installedFiles[row][0], "old");
    // A host has the plug-in open, as a loaded library is.
    HANDLE host = CreateFileW((installFolder + L"\\VELK beta.dll").c_str(), GENERIC_READ, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(host, INVALID_HANDLE_VALUE);
    const std::wstring expectedReason = moveError(installFolder + L"\\VELK beta.dll");
    ASSERT_NE(expectedReason, L"(the move succeeded)");

    Installer setup(deadline);
    ASSERT_TRUE(setup.window) << "no installer window showed";
    ASSERT_TRUE(velktest::type(setup.edit, installFolder, setup.left()))
        << "the edit never held the typed text";
    velktest::click(setup.install);
    EXPECT_TRUE(velktest::answer(setup.expectBox(L"Actualizar VELK beta"), IDYES, setup.left()))
        << "the box stayed open";
    velktest::Box box = setup.expectBox(L"VELK");
    EXPECT_EQ(box.text, renameFailed + expectedReason);
    EXPECT_EQ(setup.text(setup.status), failedStatus);
    EXPECT_TRUE(velktest::answer(box, IDOK, setup.left())) << "the box stayed open";
    CloseHandle(host);

    for (size_t row = 0; row < 5; ++row) {
        const std::wstring path = installFolder + L"\\" + installedFiles[row][0];
        EXPECT_TRUE(velktest::fileBytes(path) == std::vector<char>({'o', 'l', 'd'})) << row;
        EXPECT_TRUE(velktest::fileBytes(path + L".velk-new") == source(row)) << row;
    }
    EXPECT_EQ(setup.closeWindow(), 0) << "-1: still running";
}

TEST(SetupWindow, OtherCommandLinesOpenTheWindow) {
    const velktest::Deadline deadline = testDeadline();
    const wchar_t* const lines[] = {
        L"--extract-test", L"--extract-test Z:\\one Z:\\two", L"--EXTRACT-TEST Z:\\one", L"--Verify",
        L"extra words",
    };
    for (const wchar_t* line : lines) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(line)));
        Installer setup(deadline, line);
        ASSERT_TRUE(setup.window) << "no installer window showed";
        EXPECT_EQ(setup.closeWindow(), 0) << "-1: still running";
    }
    EXPECT_FALSE(exists(L"Z:\\one"));
}

TEST(SetupWindow, IncompletePackageSaysSoAndExitsWith2) {
    const velktest::Deadline deadline = testDeadline();
    ASSERT_FALSE(incompletePrograms.empty());
    for (const std::wstring& program : incompletePrograms) {
        SCOPED_TRACE(testing::PrintToString(program));
        velktest::Process process(program, L"");
        ASSERT_TRUE(process.started());
        std::optional<velktest::Box> box =
            velktest::findMessageBox(process.id(), nullptr, velktest::millisecondsLeft(deadline));
        ASSERT_TRUE(box) << "no message box showed";
        EXPECT_EQ(box->caption, L"VELK");
        EXPECT_EQ(box->text, L"El instalador está incompleto.");
        EXPECT_FALSE(velktest::findWindow(process.id(), L"VelkBetaInstaller13", 0));
        EXPECT_TRUE(velktest::answer(*box, IDOK, velktest::millisecondsLeft(deadline)))
            << "the box stayed open";
        EXPECT_EQ(process.wait(velktest::millisecondsLeft(deadline)).value_or(99), 2u) << "99: still running";
    }
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::wstring value = velktest::windowsPath(argv[i + 1]);
        if (option == "--setup")
            setupProgram = value;
        else if (option == "--plugin")
            pluginFile = value;
        else if (option == "--payload")
            payloadFolder = value;
        else if (option == "--work")
            workFolder = value;
        else if (option == "--shots")
            shotsFolder = value;
        else if (option == "--font-reader")
            fontReader = value;
        else if (option == "--rename-hold")
            renameHold = value;
        else if (option == "--incomplete")
            incompletePrograms.push_back(value);
        else if (option == "--budget")
            driverBudget = std::chrono::seconds(std::atoi(argv[i + 1]));
    }
    if (setupProgram.empty() || pluginFile.empty() || payloadFolder.empty() || workFolder.empty() ||
        fontReader.empty() || renameHold.empty()) {
        std::fprintf(stderr, "usage: --setup EXE --plugin FILE --payload DIR --work DIR --font-reader DLL "
                             "--rename-hold DLL [--shots DIR] [--incomplete EXE]... [--budget SECONDS]\n");
        return 2;
    }
    return RUN_ALL_TESTS();
}
