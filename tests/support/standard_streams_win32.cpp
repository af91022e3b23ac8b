// Compiled into every Windows test program (velk_gtest): after each test, the
// program's standard output and error must still reach the streams it started
// with. A handle closed that the program did not own (a value a call left
// unset, or one closed twice) can be one of theirs; every line after it is
// then lost, while the exit status still follows the results. So the program
// says which test it was after, on its own copy of the stream, and ends there.
#include <windows.h>

#include <gtest/gtest.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

class StandardStreams : public testing::EmptyTestEventListener {
  public:
    StandardStreams() {
        // Wine and Windows 10 have it; mingw's import library does not.
        same_ = reinterpret_cast<Compare>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CompareObjectHandles")));
        for (Stream& s : streams_) {
            const HANDLE now = handleOf(s.file);
            if (now == INVALID_HANDLE_VALUE || !DuplicateHandle(GetCurrentProcess(), now, GetCurrentProcess(),
                                                                &s.copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
                s.copy = nullptr; // none to begin with: nothing to check
        }
    }

    void OnTestEnd(const testing::TestInfo& test) override {
        for (const Stream& s : streams_)
            if (s.copy && !reaches(handleOf(s.file), s.copy)) lost(s, test);
    }

  private:
    using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
    struct Stream {
        const char* name;
        FILE* file;
        HANDLE copy; // this program's own handle to the stream it started with
    };

    static HANDLE handleOf(FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

    // A closed handle's value may already name another object: the object is
    // compared where the system can, else the handle must at least be open.
    bool reaches(HANDLE now, HANDLE copy) const {
        if (now == INVALID_HANDLE_VALUE) return false;
        if (same_) return same_(now, copy) != FALSE;
        DWORD flags = 0;
        return GetHandleInformation(now, &flags) != 0;
    }

    [[noreturn]] static void lost(const Stream& s, const testing::TestInfo& test) {
        const std::string message =
            std::string("\n") + __FILE__ + ":" + std::to_string(__LINE__) + ": Failure\nthe standard " +
            s.name + "'s handle no longer reaches the stream this program started with, after " +
            test.test_suite_name() + "." + test.name() +
            ": a handle it did not own was closed (a value a call left unset, or one "
            "closed twice); every later line would be lost, so the program ends here\n";
        DWORD written = 0;
        WriteFile(s.copy, message.data(), static_cast<DWORD>(message.size()), &written, nullptr);
        TerminateProcess(GetCurrentProcess(), 1);
        for (;;) // TerminateProcess does not return for the calling process
            Sleep(INFINITE);
    }

    Compare same_ = nullptr;
    Stream streams_[2] = {{"output", stdout, nullptr}, {"error", stderr, nullptr}};
};

// Appended before main runs: a listener's end-of-test call comes before the
// result printer's, which would write to the lost stream.
const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new StandardStreams);
    return true;
}();

} // namespace
