// The library panel's "Carpeta" as its user meets it in the built plug-in: the
// real folder browser, answered from a second thread with a folder of WAV files,
// and what the host then keeps of the instance (opcode 23): that folder as the
// library's, with its WAV files.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "plugin/host/state_chunk.hpp"
#include "plugin/text/text.hpp"
#include "tests/dll/dll_level.hpp"
#include "tests/dll/plugin_fixture.hpp"
#include "tests/support/window_probe.hpp"

namespace dlltest {
namespace {

TEST(EditorFolder, TheFolderChosenInTheBrowserBecomesTheLibrary) {
    const std::wstring payload = velktest::windowsPath(VELK_SOURCE_DIR "/payload") + L"\\";
    const std::wstring folder = velktest::windowsPath(VELK_BINARY_DIR "/tests/dll/editor-folder");
    // Emptied first: a WAV left by an earlier run would join the library.
    std::error_code failed;
    std::filesystem::remove_all(folder, failed);
    ASSERT_FALSE(failed) << "could not empty the folder: " << failed.message();
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << "could not create the folder";
    // Two one-shots and a text, which the library leaves out.
    const std::vector<std::wstring> waves = {folder + L"\\VELK_Bell_C4.wav", folder + L"\\VELK_Soft_C4.wav"};
    ASSERT_TRUE(CopyFileW((payload + L"VELK_Bell_C4.wav").c_str(), waves[0].c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((payload + L"VELK_Soft_C4.wav").c_str(), waves[1].c_str(), FALSE));
    ASSERT_TRUE(
        CopyFileW((payload + L"LEEME-VELK.txt").c_str(), (folder + L"\\LEEME-VELK.txt").c_str(), FALSE));

    velktest::DllLevel level;
    velktest::BrowserSeen seen;
    const std::string failure = level.chooseFolder(folder, &seen);
    EXPECT_TRUE(failure.empty()) << failure;
    // The browser is the host's window's own, says what to choose, and is
    // the new style: resizable, with a button that makes a new folder.
    EXPECT_TRUE(seen.owner.empty()) << seen.owner;
    const std::wstring instruction = L"Elige tu carpeta de one shots WAV";
    std::wstring texts;
    for (const std::wstring& t : seen.texts)
        texts += L" \"" + t + L"\"";
    EXPECT_TRUE(std::find(seen.texts.begin(), seen.texts.end(), instruction) != seen.texts.end())
        << "the folder browser does not say \"" << palmtone::utf8(instruction)
        << "\"; the texts it shows:" << palmtone::utf8(texts.empty() ? L" none" : texts);
    EXPECT_TRUE(seen.resizable && seen.newFolderButton)
        << "the folder browser is the old style:" << (seen.resizable ? "" : " it cannot be resized;")
        << (seen.newFolderButton ? "" : " it has no button to make a new folder");

    void* data = nullptr;
    const intptr_t size = level.dispatch(23, 0, 0, &data, 0.0f);
    ASSERT_GT(size, 0) << "opcode 23 gave no state";
    const palmtone::RestoredState kept =
        palmtone::readStateChunk(static_cast<const uint8_t*>(data), static_cast<size_t>(size));
    EXPECT_EQ(kept.folder, folder) << "the folder chosen in the browser is not the library's";
    EXPECT_EQ(kept.files, waves) << "the library is not the chosen folder's WAV files";
}

} // namespace
} // namespace dlltest
