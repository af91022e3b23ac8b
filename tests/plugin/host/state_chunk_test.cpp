// The state chunk as pure functions: the version-4 layout, the old versions, the
// reader's refusals, and the writer refusing what the reader would refuse.
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "plugin/host/state_chunk.hpp"
#include "plugin/media/wave.hpp"
#include "plugin/text/text.hpp"
#include "tests/support/media_support.hpp"

using namespace velktest;
using palmtone::LibrarySnapshot;
using palmtone::ParamValues;
using palmtone::readStateChunk;
using palmtone::RestoredState;
using palmtone::writeStateChunk;

namespace {

// Value-initialised, then every index below paramCount gets its normalised default; the tests use
// this as the baseline the writer stores and the reader falls back to.
ParamValues defaults() {
    ParamValues v{};
    for (int i = 0; i < palmtone::paramCount; ++i)
        v[i] = palmtone::normalisedDefault(i);
    return v;
}

// Gives the message readStateChunk throws, or an empty string when it accepts the chunk, so
// callers compare against "" to tell acceptance from refusal.
std::string refusal(const Bytes& chunk) {
    try {
        readStateChunk(chunk.data(), chunk.size());
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// A fresh buffer for each call; any exception from writeStateChunk passes straight to the calling
// test.
Bytes written(const ParamValues& values, const LibrarySnapshot& library) {
    Bytes out;
    writeStateChunk(out, values, library);
    return out;
}

} // namespace

// The size is 16 header bytes, 64 bytes for sixteen floats, and five zero words for the name,
// folder and selection lengths, the file count and the WAV length: 16 + 64 + 20 = 100.
TEST(StateChunk, EmptyLibraryWritesOneHundredBytes) {
    const Bytes chunk = written(defaults(), {});
    ASSERT_EQ(chunk.size(), 100u);
    Bytes expected = header(4, 16);
    for (int i = 0; i < 16; ++i)
        putF32(expected, float(palmtone::normalisedDefault(i)));
    for (int i = 0; i < 5; ++i)
        put32(expected, 0);
    EXPECT_EQ(chunk, expected);

    // The reader widens each stored float to double, so the expected value is the default rounded
    // through float, not the double default itself.
    const RestoredState s = readStateChunk(chunk.data(), chunk.size());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s.values[i], double(float(palmtone::normalisedDefault(i))));
    EXPECT_EQ(s.sample, nullptr);
    EXPECT_TRUE(s.folder.empty() && s.selection.empty() && s.files.empty());
}

// The name holds a non-ASCII character; the expected bytes spell every wide string in its UTF-8
// form, in the order name, folder, selection, files, then the WAV.
TEST(StateChunk, WritesEveryFieldInOrderAndReadsItBack) {
    LibrarySnapshot lib;
    lib.name = L"Pluck \u00f1";
    lib.file = pcm16Mono({1000, -1000, 2000}, 44100);
    lib.folder = L"C:\\Muestras";
    lib.selection = L"C:\\Muestras\\Pluck \u00f1.wav";
    lib.files = {L"C:\\Muestras\\a.wav", lib.selection};
    ParamValues values = defaults();
    // 6/11 has no exact float, so this value shows the narrowing on both the write and the read
    // side.
    values[0] = 6.0 / 11.0;
    values[5] = 0.3;

    const Bytes chunk = written(values, lib);
    // The writer narrows each double to float, so the expected chunk is built from the narrowed
    // values.
    std::vector<float> stored;
    for (double v : values)
        stored.push_back(float(v));
    EXPECT_EQ(chunk, version4(stored, "Pluck \xC3\xB1", "C:\\Muestras", "C:\\Muestras\\Pluck \xC3\xB1.wav",
                              {"C:\\Muestras\\a.wav", "C:\\Muestras\\Pluck \xC3\xB1.wav"}, lib.file));

    // The sample comes back with its wide name, the same WAV bytes, and the rate read from that
    // WAV.
    const RestoredState s = readStateChunk(chunk.data(), chunk.size());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s.values[i], double(float(values[i])));
    ASSERT_NE(s.sample, nullptr);
    EXPECT_EQ(s.sample->name, lib.name);
    EXPECT_EQ(asVector(s.sample->file), lib.file);
    EXPECT_EQ(s.sample->sampleRate, 44100.0);
    EXPECT_EQ(s.folder, lib.folder);
    EXPECT_EQ(s.selection, lib.selection);
    EXPECT_EQ(s.files, lib.files);
}

// Versions 1 and 3 carry 13 values and version 2 carries 17; only the first 13 reach parameters,
// so version 2's extra 1.0 values do not override the defaults of parameters 13 to 15.
TEST(StateChunk, ReadsOldVersionsWithDefaultsForTheLaterParameters) {
    for (uint32_t version : {1u, 3u, 2u}) {
        SCOPED_TRACE(version);
        const uint32_t count = version == 2 ? 17 : 13;
        Bytes chunk = header(version, count);
        for (uint32_t i = 0; i < count; ++i)
            putF32(chunk, i < 13 ? float(i) / 16.0f : 1.0f);
        const RestoredState s = readStateChunk(chunk.data(), chunk.size());
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(s.values[i], i / 16.0);
        for (int i = 13; i < 16; ++i)
            EXPECT_EQ(s.values[i], palmtone::normalisedDefault(i));
        EXPECT_EQ(s.sample, nullptr);
        EXPECT_TRUE(s.folder.empty() && s.selection.empty() && s.files.empty());
    }
}

// The accepted range is closed at both ends: -0.0 passes and comes back as +0.0, 1.0 passes, and
// the smallest positive denormal passes and stays above zero.
TEST(StateChunk, TakesValuesFromZeroToOne) {
    std::vector<float> v = sixteen();
    v[0] = -0.0f;
    v[1] = 1.0f;
    v[2] = std::numeric_limits<float>::denorm_min();
    const Bytes chunk = version4(v, "", "", "", {}, {});
    const RestoredState s = readStateChunk(chunk.data(), chunk.size());
    EXPECT_EQ(s.values[0], 0.0);
    EXPECT_FALSE(std::signbit(s.values[0]));
    EXPECT_EQ(s.values[1], 1.0);
    EXPECT_GT(s.values[2], 0.0);
}

// The good chunk is checked first, so each case below is refused for its own change and not for
// something the helpers get wrong.
TEST(StateChunk, RefusesEveryMalformedChunk) {
    const Bytes wave = pcm16Mono({1, 2});
    const Bytes good = version4(sixteen(), "n", "f", "s", {"a", "b"}, wave);
    ASSERT_EQ(refusal(good), "");

    // Every value is 0.5 except the one at index; for version 4 five zero words follow for an
    // empty library, so only the version, the count or that one value is wrong.
    auto withValue = [](float v, size_t index, uint32_t version, uint32_t count) {
        Bytes b = header(version, count);
        for (uint32_t i = 0; i < count; ++i)
            putF32(b, i == index ? v : 0.5f);
        if (version == 4) put32(b, 0), put32(b, 0), put32(b, 0), put32(b, 0), put32(b, 0);
        return b;
    };
    Bytes badMagic = good;
    badMagic[0] = 't';
    // The name length comes right after the values as 0xFFFFFFFF, which would wrap a 32-bit
    // offset; the reader must refuse it without reading.
    Bytes hugeString = header(4, 16);
    for (int i = 0; i < 16; ++i)
        putF32(hugeString, 0.5f);
    put32(hugeString, 0xFFFFFFFFu); // a length that would wrap a 32-bit offset
    // The 65537 declared bytes are really present, with 16 more behind them, so only the
    // 65536-byte string limit can refuse this chunk.
    Bytes longString = header(4, 16);
    for (int i = 0; i < 16; ++i)
        putF32(longString, 0.5f);
    put32(longString, 65537);
    longString.resize(longString.size() + 65537 + 16, 'a');
    // The last byte of an empty version-4 chunk is the top byte of the WAV length; setting it
    // makes that length near 2^32 with no bytes after it.
    Bytes hugeWave = version4(sixteen(), "", "", "", {}, {});
    hugeWave[hugeWave.size() - 1] = 0xFF; // W near 2^32 with nothing behind it
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Bytes brokenWave = wave;
    brokenWave[22] = 9; // 9 channels

    // Worked sizes: a 13-value version 1 is 16 + 52 = 68 bytes, so 72 and 64 are refused. 80 bytes
    // stop before the library words. Cutting 22 bytes from the 104-byte chunk with a name leaves
    // half of the name's length word. 100 paths of 50004 stored bytes make 5,000,400 bytes, over 4
    // MiB.
    const struct {
        const char* what;
        Bytes chunk;
    } cases[] = {
        {"15 bytes", Bytes(good.begin(), good.begin() + 15)},
        {"magic", badMagic},
        {"version 4 with 13 values", withValue(0.5f, 0, 4, 13)},
        {"version 5", withValue(0.5f, 0, 5, 16)},
        {"version 1 with 16 values", withValue(0.5f, 0, 1, 16)},
        {"version 3 with 17 values", withValue(0.5f, 0, 3, 17)},
        {"version 1 of 72 bytes", padded(withValue(0.5f, 0, 1, 13), 4)},
        {"version 1 of 64 bytes", cut(withValue(0.5f, 0, 1, 13), 4)},
        {"version 2 with a 17th value of 1.5", withValue(1.5f, 16, 2, 17)},
        {"value just above 1", withValue(std::nextafter(1.0f, 2.0f), 3, 4, 16)},
        {"negative value", withValue(-std::numeric_limits<float>::denorm_min(), 5, 4, 16)},
        {"NaN", withValue(nan, 15, 4, 16)},
        {"infinity", withValue(inf, 1, 1, 13)},
        {"header and values only", Bytes(good.begin(), good.begin() + 80)},
        {"string length past the end", cut(version4(sixteen(), "name", "", "", {}, {}), 22)},
        {"string length near 2^32", hugeString},
        {"string over 65536 bytes", longString},
        {"invalid UTF-8 in the name", version4(sixteen(), "\xC3", "", "", {}, {})},
        {"invalid UTF-8 in the folder", version4(sixteen(), "", "\xED\xA0\x80", "", {}, {})},
        {"invalid UTF-8 in the selection", version4(sixteen(), "", "", "\xFF", {}, {})},
        {"invalid UTF-8 in a file", version4(sixteen(), "", "", "", {"ok", "\xC0\x80"}, {})},
        {"1025 files", version4(sixteen(), "", "", "", std::vector<std::string>(1025, "a"), {})},
        {"a library over 4 MiB (100 paths of 50,000 bytes)",
         version4(sixteen(), "", "", "", std::vector<std::string>(100, std::string(50000, 'p')), {})},
        {"file count past the end", cut(version4(sixteen(), "", "", "", {}, {}), 8)},
        {"no WAV count", cut(version4(sixteen(), "", "", "", {}, {}), 4)},
        {"WAV longer than what remains", cut(good, 1)},
        {"a byte after the WAV", padded(good, 1)},
        {"W near 2^32", hugeWave},
        {"a WAV that does not decode", version4(sixteen(), "n", "", "", {}, brokenWave)},
        {"71,303,169 bytes", Bytes(palmtone::maxChunkBytes + 1, 0)},
    };
    // The message is not pinned; any refusal is enough for each case.
    for (const auto& c : cases)
        EXPECT_NE(refusal(c.chunk), "") << c.what;
}

// Lengths 0 to size-1 each lack some field, so every one of these reads must throw.
TEST(StateChunk, ReaderNeverReadsPastTheGivenBytes) {
    // Every prefix of a valid chunk is refused, and the sanitizer watches each read.
    const Bytes good = version4(sixteen(), "n", "dir", "sel", {"a", "bb"}, pcm16Mono({1, 2}));
    for (size_t n = 0; n < good.size(); ++n) {
        const Bytes prefix(good.begin(), good.begin() + n);
        EXPECT_THROW(readStateChunk(prefix.data(), prefix.size()), std::exception) << n;
    }
    // A null pointer with a nonzero size must also throw, not be read.
    EXPECT_THROW(readStateChunk(nullptr, 100), std::exception);
}

TEST(StateChunk, WriterRefusesWhatTheReaderWouldRefuse) {
    auto refused = [](const ParamValues& values, const LibrarySnapshot& lib) {
        Bytes out;
        try {
            writeStateChunk(out, values, lib);
            return std::string();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    };
    // 21846 euro signs of three bytes each make 65538 bytes, over the 65536-byte limit, although
    // the string is far under 65536 characters.
    const std::wstring at65536(65536, L'a');
    const std::wstring over(65537, L'a');
    // 21846 three-byte characters: 65538 bytes of UTF-8 from fewer wide characters.
    const std::wstring overInUtf8(21846, wchar_t(0x20AC));

    // A selection and a path of exactly 65536 bytes are accepted, and the path survives the round
    // trip.
    LibrarySnapshot lib;
    lib.selection = at65536;
    lib.files = {at65536};
    EXPECT_EQ(refused(defaults(), lib), "");
    const Bytes chunk = written(defaults(), lib);
    EXPECT_EQ(readStateChunk(chunk.data(), chunk.size()).files, lib.files);

    // Snapshot fields go in the order name, file, folder, selection, files. The last case stores
    // 65 paths of 65540 bytes, 4,260,100 in all, which is over 4 MiB.
    const struct {
        const char* what;
        LibrarySnapshot lib;
        const char* message;
    } cases[] = {
        {"long name", {over, {}, L"", L"", {}}, nameTooLong},
        {"long folder", {L"", {}, over, L"", {}}, nameTooLong},
        {"long selection", {L"", {}, L"", overInUtf8, {}}, nameTooLong},
        {"long library path", {L"", {}, L"", L"", {L"ok", overInUtf8}}, nameTooLong},
        {"unpaired surrogate",
         {L"", {}, L"", L"", {std::wstring(1, wchar_t(0xD800))}},
         palmtone::invalidFileName},
        {"1025 files",
         {L"", {}, L"", L"", std::vector<std::wstring>(1025, L"a")},
         "Biblioteca demasiado grande"},
        {"library over 4 MiB",
         {L"", {}, L"", L"", std::vector<std::wstring>(65, at65536)},
         "Biblioteca demasiado grande"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refused(defaults(), c.lib), c.message) << c.what;

    // A NaN parameter makes the writer refuse; the message is not pinned.
    ParamValues bad = defaults();
    bad[4] = std::nan("");
    EXPECT_NE(refused(bad, {}), "");
}

TEST(StateChunk, WriterRefusesAChunkOverTheReadersLimit) {
    // A library just under 4 MiB and a 64 MiB WAV add up to more than 68 MiB.
    Bytes wave = pcm16Mono({1, 2});
    // Zeros fill the WAV out to exactly maxWaveBytes; the read-back below confirms it still
    // decodes at that size.
    wave.resize(palmtone::maxWaveBytes, 0);
    LibrarySnapshot lib;
    lib.name = L"big";
    lib.file = wave;
    // Header, values, the name "big", two empty strings and N take 99 bytes; 63
    // paths of 65536 bytes and one filler then reach 4 MiB exactly.
    const size_t base = 16 + 64 + (4 + 3) + 4 + 4 + 4;
    const size_t pathBytes = 4 + 65536;
    lib.files.assign(63, std::wstring(65536, L'p'));
    // 4,194,304 - 99 - 63 * 65540 - 4 = 65,181 characters, so the library is exactly at its limit.
    const size_t filler = palmtone::maxLibraryBytes - base - 63 * pathBytes - 4;
    lib.files.push_back(std::wstring(filler, L'q'));

    Bytes out;
    // Library and WAV are each within their own limits, but their sum plus the 4-byte WAV length
    // exceeds maxChunkBytes, so the writer throws.
    EXPECT_THROW(writeStateChunk(out, defaults(), lib), std::runtime_error);

    // Shrink the library until the total is exactly the reader's limit: written and read.
    const size_t over = palmtone::maxLibraryBytes + 4 + palmtone::maxWaveBytes - palmtone::maxChunkBytes;
    // 65,181 - 4 leaves a filler of 65,177 characters, so the chunk is exactly maxChunkBytes.
    lib.files.back().resize(filler - over);
    writeStateChunk(out, defaults(), lib);
    ASSERT_EQ(out.size(), palmtone::maxChunkBytes);
    const RestoredState s = readStateChunk(out.data(), out.size());
    ASSERT_NE(s.sample, nullptr);
    EXPECT_EQ(s.sample->file.size(), palmtone::maxWaveBytes);
    // The 63 long paths and the filler make 64.
    EXPECT_EQ(s.files.size(), 64u);
}

// 96 + 63 * 65540 + (4 + 65184) = 4,194,304, and the 4-byte WAV length brings the chunk to
// maxLibraryBytes + 4.
TEST(StateChunk, ReaderTakesALibraryUpToWhatTheWriterStores) {
    // Header, values, three empty strings and N take 96 bytes; 63 paths of
    // 65536 bytes and one of 65184 then reach 4 MiB exactly.
    std::vector<std::string> files(63, std::string(65536, 'p'));
    files.push_back(std::string(65184, 'q'));
    const Bytes atLimit = version4(sixteen(), "", "", "", files, {});
    ASSERT_EQ(atLimit.size(), palmtone::maxLibraryBytes + 4);
    // The read values are floats widened to double, so writing them back with the same files must
    // give the same bytes.
    const RestoredState s = readStateChunk(atLimit.data(), atLimit.size());
    LibrarySnapshot lib;
    lib.files = s.files;
    ParamValues values{};
    for (int i = 0; i < 16; ++i)
        values[i] = s.values[i];
    EXPECT_TRUE(written(values, lib) == atLimit); // taken, and written back the same

    // One more byte puts the library at 4,194,305 bytes, which the reader refuses with the
    // library-size message.
    files.back().push_back('q');
    EXPECT_EQ(refusal(version4(sixteen(), "", "", "", files, {})), "Biblioteca demasiado grande");
}

// For each text, isStorablePath, the writer, requireStorable and storedBytes must agree. 21845
// euro signs plus one letter make exactly 65536 bytes, while 21846 make 65538.
TEST(StateChunk, StorablePathIsTheWritersOwnTest) {
    const wchar_t euro = wchar_t(0x20AC);                         // three bytes of UTF-8
    const std::wstring pair = {wchar_t(0xD83C), wchar_t(0xDFB5)}; // U+1F3B5, four bytes
    const struct {
        const char* what;
        std::wstring text;
        const char* refusal; // what the writer throws; null when it stores the text
    } cases[] = {
        {"empty", L"", nullptr},
        {"65536 ASCII characters", std::wstring(65536, L'a'), nullptr},
        {"65537 ASCII characters", std::wstring(65537, L'a'), nameTooLong},
        {"65535 bytes of three-byte characters and one more", std::wstring(21845, euro) + L"a", nullptr},
        {"21846 three-byte characters", std::wstring(21846, euro), nameTooLong},
        {"a surrogate pair", L"C:\\" + pair + L".wav", nullptr},
        {"two-byte characters", L"C:\\\u00f1\u00e9.wav", nullptr},
        {"an unpaired high surrogate at the end", L"C:\\a" + std::wstring(1, wchar_t(0xD800)),
         palmtone::invalidFileName},
        {"an unpaired low surrogate", std::wstring(1, wchar_t(0xDC00)) + L".wav", palmtone::invalidFileName},
        {"a high surrogate before a letter", std::wstring(1, wchar_t(0xDBFF)) + L"a.wav",
         palmtone::invalidFileName},
        {"a reversed pair", std::wstring{pair[1], pair[0]}, palmtone::invalidFileName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool storable = c.refusal == nullptr;
        EXPECT_EQ(palmtone::isStorablePath(c.text), storable);
        // The writer, with the text as a library path, agrees.
        LibrarySnapshot lib;
        lib.files = {c.text};
        Bytes out;
        std::string thrown;
        try {
            // The text is the only library path, so the writer throws only because of it.
            writeStateChunk(out, defaults(), lib);
        } catch (const std::exception& e) {
            thrown = e.what();
        }
        EXPECT_EQ(thrown, storable ? "" : c.refusal);
        // When requireStorable does not throw, the text must be storable; when it throws, the
        // message must match the writer's.
        try {
            palmtone::requireStorable(c.text);
            EXPECT_TRUE(storable);
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.refusal);
        }
        // A storable text costs its 4-byte length plus its UTF-8 bytes. An unstorable one costs
        // more than a whole chunk, so any size sum that includes it already exceeds the limit.
        if (storable) {
            EXPECT_EQ(palmtone::storedBytes(c.text), 4 + palmtone::utf8(c.text).size());
        } else {
            EXPECT_GT(palmtone::storedBytes(c.text), palmtone::maxChunkBytes);
        }
    }
}
