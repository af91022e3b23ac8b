// The count-in through blocks: click placement and sound, the seconds shown, the
// end that starts the take, cancels, rate changes and the events around the end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/test_host.hpp"

namespace {

using velktest::TakeEntry;
using velktest::TestHost;
using Command = palmtone::CountIn::Command;

constexpr double twoPi = 6.283185307179586476925286766559;

// The sound of one click `i` samples after it started, as mixed.
float click(int64_t i, double frequency, double rate) {
    // Each click lasts 18 ms, with the length truncated to whole samples: 864 samples at 48000 Hz,
    // 144 at 8000 Hz.
    const int64_t length = static_cast<int64_t>(0.018 * rate);
    // Outside its own length a click adds nothing, so summing three shifted clicks leaves exact
    // silence everywhere else.
    if (i < 0 || i >= length) return 0.0f;
    // A sine at `frequency` with peak 0.12, decaying with a 3.5 ms time constant (168 samples at
    // 48000 Hz); at i = 0 it is 0.
    return static_cast<float>(std::sin(twoPi * frequency / rate * static_cast<double>(i)) * 0.12 *
                              std::exp(-static_cast<double>(i) / (rate * 0.0035)));
}

class CountIn : public ::testing::Test {
  protected:
    palmtone::Plugin& p() { return host.plugin(); }
    palmtone::CountIn& countIn() { return host.plugin().countIn; }
    // Sets the sample rate through the host's dispatch and requires the call to answer 1;
    // countIn().rate follows the new value.
    void rate(double hz) { ASSERT_EQ(host.dispatch(10, 0, 0, nullptr, static_cast<float>(hz)), 1); }
    int32_t state() { return p().capture.state.load(); }

    TestHost host;
};

// At 48000 Hz the three seconds are 144000 samples. Clicks fall at 0, 48000 and 96000: 48000 / 512
// = 93.75 gives block 93 at offset 384, and 96000 / 512 = 187.5 gives block 187 at offset 256. The
// end at 144000 / 512 = 281.25 lands in block 281 at offset 128.
TEST_F(CountIn, ClicksSecondsAndEndAt48000HzIn512FrameBlocks) {
    host.runBlocks(3, 512);
    countIn().requestStart();
    EXPECT_TRUE(countIn().active.load());
    EXPECT_EQ(countIn().secondsLeft.load(), 3);
    EXPECT_EQ(countIn().remaining, 0); // the request waits for the block

    // Index of the block that takes the request; blockStart of it is the sample where the count-in
    // begins.
    const int32_t first = host.blocks;
    struct Click {
        int block, offset, kind;
    };
    const Click clicks[3] = {{0, 0, 0}, {93, 384, 1}, {187, 256, 2}};
    // Runs blocks B+0 through B+281, the last holding the end.
    for (int k = 0; k <= 281; ++k) {
        host.run(512);
        SCOPED_TRACE("block B+" + std::to_string(k));
        // Each block here holds at most one click. Blocks without one must report no event.
        int expectedEvents = 0;
        for (const Click& c : clicks) {
            if (c.block != k) continue;
            ASSERT_EQ(countIn().eventCount, 1);
            EXPECT_EQ(countIn().events[0].offset, c.offset);
            EXPECT_EQ(countIn().events[0].kind, c.kind);
            expectedEvents = 1;
        }
        ASSERT_EQ(countIn().eventCount, expectedEvents);
        // Block 281 ends the count-in, so the running checks stop before it.
        if (k < 281) {
            // After block k the count has advanced 512 * (k + 1) samples. For example, k = 0
            // leaves 143488.
            const int64_t left = 144000 - 512 * int64_t{k + 1};
            ASSERT_EQ(countIn().remaining, left);
            // The seconds shown are the remaining samples rounded up to whole seconds: above 96000
            // shows 3, above 48000 shows 2, otherwise 1.
            ASSERT_EQ(countIn().secondsLeft.load(), left > 96000 ? 3 : (left > 48000 ? 2 : 1));
            ASSERT_TRUE(countIn().active.load());
            ASSERT_EQ(state(), tamso::Idle);
        }
    }
    // The end at offset 128 of B+281 started the take there.
    EXPECT_EQ(countIn().secondsLeft.load(), 0);
    EXPECT_FALSE(countIn().active.load());
    EXPECT_EQ(countIn().remaining, 0);
    EXPECT_EQ(state(), tamso::Recording);
    // The take occupies the last 384 frames of the end block, so its length in beats is 384
    // samples at 120 bpm.
    EXPECT_EQ(p().capture.startOffset, 128);
    EXPECT_NEAR(p().capture.endBeats.load(), (512 - 128) * velktest::beatsPerSample(120, 48000), 1e-12);
    host.run(512); // one block more, for the silence after the end
    EXPECT_EQ(countIn().eventCount, 0);

    // The audio holds the three clicks at their samples and nothing else, up to
    // a block past the end.
    const int64_t start = host.blockStart[first];
    // Covers the whole count-in plus the block after it.
    const int64_t checkedEnd = start + 144000 + 512;
    ASSERT_GE(static_cast<int64_t>(host.audioLeft.size()), checkedEnd);
    // The first and last clicks share 1400 Hz; the middle one, kind 1, sounds at 1000 Hz.
    const double frequencies[3] = {1400.0, 1000.0, 1400.0};
    // Starts 1536 frames early, the three blocks run before the request, so the audio before the
    // count-in must be silent too.
    for (int64_t t = start - 1536; t < checkedEnd; ++t) {
        float expected = 0.0f;
        for (int c = 0; c < 3; ++c)
            expected += click(t - start - 48000 * c, frequencies[c], 48000.0);
        ASSERT_NEAR(host.audioLeft[t], expected, 2e-6) << "frame " << t - start;
        // The click is mixed identically into both channels.
        ASSERT_EQ(host.audioRight[t], host.audioLeft[t]);
    }
}

TEST_F(CountIn, TheAudioThreadMarksATakenStartActive) {
    countIn().request.store(Command::start); // a start without the editor's part of the handshake
    host.run(512);
    EXPECT_TRUE(countIn().active.load());
    EXPECT_EQ(countIn().secondsLeft.load(), 3);
    EXPECT_EQ(countIn().request.load(), Command::none);
    // The block that takes the start already counts its own 512 frames.
    EXPECT_EQ(countIn().remaining, 144000 - 512);
}

// At 8000 Hz the count-in is 24000 samples, so one 30000-frame block contains all three clicks (at
// 0, 8000 and 16000) and the end at 24000.
TEST_F(CountIn, BlockOfThreeSecondsHoldsEveryClickAndTheEnd) {
    rate(8000);
    host.noteOn(0, 60, 70);
    // The key is pressed a block before the count-in, so it is already sounding when the take
    // begins.
    host.run(64);
    countIn().requestStart();
    host.run(30000);
    ASSERT_EQ(countIn().eventCount, 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(countIn().events[c].offset, 8000 * c);
        EXPECT_EQ(countIn().events[c].kind, c);
    }
    EXPECT_EQ(state(), tamso::Recording);
    EXPECT_EQ(p().capture.startOffset, 24000);
    EXPECT_FALSE(countIn().active.load());
    EXPECT_EQ(countIn().secondsLeft.load(), 0);
    // The held key enters the take as five note-ons at beat 0 with its velocity 70.
    const std::vector<TakeEntry> take = velktest::takeEntries(p());
    ASSERT_EQ(take.size(), 5u);
    for (const TakeEntry& e : take) {
        EXPECT_EQ(e.beats, 0.0);
        EXPECT_TRUE(e.on);
        EXPECT_EQ(e.velocity, 70);
    }
}

TEST_F(CountIn, EndingExactlyAtTheBlockEndStartsTheTakeThere) {
    rate(8000);
    host.noteOn(0, 60, 70);
    countIn().requestStart();
    host.run(100);
    // 24000 minus the first 100 frames.
    ASSERT_EQ(countIn().remaining, 23900);
    // This block is exactly as long as what remains, so the end coincides with its last frame.
    host.run(23900);
    EXPECT_EQ(state(), tamso::Recording);
    EXPECT_EQ(p().capture.startOffset, 23900);
    // The take starts at the block end and so has no length yet.
    EXPECT_EQ(p().capture.endBeats.load(), 0.0);
    EXPECT_EQ(velktest::takeEntries(p()).size(), 5u);

    host.noteOff(10, 60);
    host.run(64);
    const double b = velktest::beatsPerSample(120, 8000);
    const std::vector<TakeEntry> take = velktest::takeEntries(p());
    ASSERT_EQ(take.size(), 10u);
    EXPECT_EQ(take[0], (TakeEntry{0.0, 60, 0, 70, true}));
    // The note-off 10 frames into the following block is placed 10 samples into the take; the five
    // entries for key 60 come first.
    EXPECT_EQ(take[5], (TakeEntry{10 * b, 60, 0, 0, false}));
}

TEST_F(CountIn, TakeStartsWithTheSoundingNotesOnTheChannel) {
    rate(8000);
    // With the channel unit set to 3, the take's entries carry channel 2.
    host.setUnit(palmtone::pChannel, 3);
    host.noteOn(5, 62, 99);
    countIn().requestStart();
    for (int i = 0; i < 60; ++i)
        host.run(400); // 24000 = 60 * 400: the last block ends it at its end
    EXPECT_EQ(state(), tamso::Recording);
    // The end falls at the end of a 400-frame block, so startOffset equals the block length.
    EXPECT_EQ(p().capture.startOffset, 400);
    const std::vector<TakeEntry> take = velktest::takeEntries(p());
    const int notes[5] = {62, 65, 69, 72, 76};
    ASSERT_EQ(take.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(take[i], (TakeEntry{0.0, notes[i], 2, 99, true}));
}

// Brings the count-in to `remaining` samples before a block of `frames` at 48000 Hz.
class CountInEnd : public CountIn {
  protected:
    // One 512-frame block takes the request. A second block, sized as the remaining count minus
    // `remaining`, then leaves exactly `remaining` before the next block. For example,
    // countTo(300) runs 143188 frames.
    void countTo(int64_t remaining) {
        countIn().requestStart();
        host.run(512);
        host.run(static_cast<int32_t>(countIn().remaining - remaining));
        ASSERT_EQ(countIn().remaining, remaining);
    }
};

TEST_F(CountInEnd, EventsBeforeAndAfterTheEndLandOnEitherSide) {
    // The end will fall at offset 300 of the next 512-frame block.
    countTo(300);
    host.noteOn(100, 60, 90); // C E G B D before the take
    host.noteOn(400, 65, 80); // F A C E G inside it
    host.noteOff(400, 60);
    host.run(512);
    // Events 100 frames past the end sit 100 samples into the take. The key pressed at 100 was
    // held when the take started, so it appears at beat 0.
    const double b = velktest::beatsPerSample(120, 48000);
    const std::vector<TakeEntry> expected = {
        {0, 60, 0, 90, true},       {0, 64, 0, 90, true},       {0, 67, 0, 90, true},
        {0, 71, 0, 90, true},       {0, 74, 0, 90, true},       {100 * b, 65, 0, 80, true},
        {100 * b, 69, 0, 80, true}, {100 * b, 72, 0, 80, true}, {100 * b, 76, 0, 80, true},
        {100 * b, 79, 0, 80, true}, {100 * b, 60, 0, 0, false}, {100 * b, 64, 0, 0, false},
        {100 * b, 67, 0, 0, false}, {100 * b, 71, 0, 0, false}, {100 * b, 74, 0, 0, false},
    };
    EXPECT_EQ(velktest::takeEntries(p()), expected);
    EXPECT_EQ(p().capture.startOffset, 300);
    // The take covers 512 - 300 = 212 frames of the block.
    EXPECT_NEAR(p().capture.endBeats.load(), 212 * b, 1e-12);
    // The host's output is not moved by the take.
    const std::vector<velktest::Midi> out = host.outputOf(host.blocks - 1);
    ASSERT_EQ(out.size(), 15u);
    // The frames in the host's output stay the block frames: 100 and 400.
    EXPECT_EQ(out[0].frame, 100);
    EXPECT_EQ(out[5].frame, 400);
}

// Events at exactly the end offset act before the take starts. The released key 60 is absent, and
// key 62 is recorded as held at beat 0.
TEST_F(CountInEnd, EventAtTheEndOffsetActsBeforeTheTakeStarts) {
    host.noteOn(0, 60, 90);
    host.run(64);
    countTo(300);
    host.noteOff(300, 60); // never in the take
    host.noteOn(300, 62, 80);
    host.run(512);
    const std::vector<TakeEntry> expected = {{0, 62, 0, 80, true},
                                             {0, 65, 0, 80, true},
                                             {0, 69, 0, 80, true},
                                             {0, 72, 0, 80, true},
                                             {0, 76, 0, 80, true}};
    EXPECT_EQ(velktest::takeEntries(p()), expected);
}

TEST_F(CountInEnd, CancelArrivingWhileTheEndLiesInTheBlock) {
    // A finished take must survive the cancel.
    p().capture.state.store(tamso::Finished); // a previous take, ready to be replaced
    host.setUnit(palmtone::pInput, 2);
    countTo(300);
    // 600 output events before the end fill the output list once; the editor's
    // cancel arrives while the host holds that list, after the count-in step.
    for (int i = 0; i < 300; ++i) {
        host.noteOn(10, i % 128);
        host.noteOff(10, i % 128);
    }
    // Counts list deliveries so that only the first one requests the cancel.
    int cancels = 0;
    host.onList = [&] {
        if (cancels++ == 0) countIn().requestCancel();
    };
    const int32_t listsBefore = host.lists;
    host.run(512);
    // The 600 events force the host to take the output list twice within this block.
    ASSERT_EQ(host.lists - listsBefore, 2);
    EXPECT_EQ(state(), tamso::Finished); // no new take
    EXPECT_FALSE(countIn().active.load());
    EXPECT_EQ(countIn().secondsLeft.load(), 0);
    // The cancel is still pending after this block; it is consumed only by the next one.
    EXPECT_EQ(countIn().request.load(), Command::cancel);

    // The next block takes the cancel, which leaves the old take alone.
    host.onList = nullptr;
    host.run(512);
    EXPECT_EQ(countIn().request.load(), Command::none);
    EXPECT_EQ(state(), tamso::Finished);
}

// The take state forced just before the cancel, and the state expected after it.
struct CancelCase {
    tamso::TakeState before;
    tamso::TakeState after;
};
// Gives each parameterised case a readable name in test output.
void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << "take state " << c.before;
}

class Cancel : public ::testing::TestWithParam<CancelCase> {};

// Forces each take state while the count-in runs, then cancels. Idle and StartRequested become
// Idle, Finished and Full stay as they are, and Recording, PauseRequested and Paused become
// Finished.
TEST_P(Cancel, StopsTheCountInAndAppliesTheStopToTheTake) {
    TestHost host;
    palmtone::Plugin& p = host.plugin();
    // Sets 8000 Hz through the same dispatch as the rate helper, without checking the answer.
    host.dispatch(10, 0, 0, nullptr, 8000.0f);
    host.noteOn(0, 60);
    p.countIn.requestStart();
    host.run(64);
    p.capture.state.store(GetParam().before);
    p.countIn.requestCancel();
    host.run(64);
    EXPECT_FALSE(p.countIn.active.load());
    EXPECT_EQ(p.countIn.secondsLeft.load(), 0);
    EXPECT_EQ(p.countIn.remaining, 0);
    EXPECT_EQ(p.countIn.request.load(), Command::none);
    EXPECT_EQ(p.countIn.clickRemaining, 0);
    EXPECT_EQ(p.capture.state.load(), GetParam().after);
    // No take starts later.
    host.runBlocks(5, 8000);
    EXPECT_EQ(p.capture.state.load(), GetParam().after);
    EXPECT_EQ(p.countIn.eventCount, 0);
}

INSTANTIATE_TEST_SUITE_P(TakeStates, Cancel,
                         ::testing::Values(CancelCase{tamso::Idle, tamso::Idle},
                                           CancelCase{tamso::StartRequested, tamso::Idle},
                                           CancelCase{tamso::Finished, tamso::Finished},
                                           CancelCase{tamso::Full, tamso::Full},
                                           CancelCase{tamso::Recording, tamso::Finished},
                                           CancelCase{tamso::PauseRequested, tamso::Finished},
                                           CancelCase{tamso::Paused, tamso::Finished}));

TEST_F(CountIn, CancelSilencesTheSoundingClick) {
    rate(8000);
    countIn().requestStart();
    // The first click starts sounding in this block; at 8000 Hz it lasts 144 samples, so it is
    // still going after 50 frames.
    host.run(50, false);
    ASSERT_GT(countIn().clickRemaining, 0);
    countIn().requestCancel();
    host.run(200);
    // A cancelled click must not carry into later blocks.
    for (float s : host.left)
        ASSERT_EQ(s, 0.0f);
}

TEST_F(CountIn, NullBuffersStillAdvanceTheClick) {
    TestHost reference;
    for (TestHost* h : {&host, &reference}) {
        h->dispatch(10, 0, 0, nullptr, 8000.0f);
        h->plugin().countIn.requestStart();
    }
    // One host renders the first 50 frames with null buffers, the reference with real ones.
    // Identical later blocks show the click still advanced those 50 samples.
    host.run(50, false);
    reference.run(50, true);
    host.run(200);
    reference.run(200);
    EXPECT_EQ(host.left, reference.left);
    // The click is still sounding at frame 50 of its 144 samples.
    EXPECT_NE(host.left[0], 0.0f);
    EXPECT_EQ(countIn().clickRemaining, reference.plugin().countIn.clickRemaining);
}

TEST(CountInMix, ClampsEverySampleOfABlockWithAClick) {
    palmtone::CountIn c;
    c.events[0] = {3, 0}; // a click from the last frame on; its first sample is 0
    c.eventCount = 1;
    float l[4] = {1.5f, -3.0f, 0.25f, 1.0f};
    float r[4] = {-1.01f, 2.0f, -0.5f, -1.0f};
    c.mix(l, r, 4, 48000.0);
    // Every sample of a block holding a click is clamped to -1..1, even the frames before the
    // click starts.
    const float el[4] = {1.0f, -1.0f, 0.25f, 1.0f}, er[4] = {-1.0f, 1.0f, -0.5f, -1.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(l[i], el[i]);
        EXPECT_EQ(r[i], er[i]);
    }
    // The click continues into the next block.
    EXPECT_GT(c.clickRemaining, 0);
    // Calls with zero frames and with null buffers are only made, with nothing checked afterwards;
    // the test requires only that they return.
    c.mix(l, nullptr, 0, 48000.0);
    c.mix(nullptr, nullptr, 4, 48000.0);
}

// With no click sounding the block is the engine's, already within -1..1 and
// free of -0 (OutputStageStaysInRangeAndNeverWritesNegativeZero): mix leaves
// it as it is without walking it.
TEST(CountInMix, LeavesABlockWithoutAClickAlone) {
    palmtone::CountIn c;
    float l[3] = {1.5f, -0.0f, 0.25f};
    float r[3] = {-1.01f, 2.0f, -0.5f};
    // With no event and no click sounding, out-of-range values and -0 stay exactly as they were.
    c.mix(l, r, 3, 48000.0);
    EXPECT_EQ(l[0], 1.5f);
    EXPECT_TRUE(std::signbit(l[1]));
    EXPECT_EQ(r[1], 2.0f);
}

TEST_F(CountIn, SampleRateChangeKeepsTheSecondsLeft) {
    countIn().requestStart();
    host.runBlocks(10, 512);
    // Ten 512-frame blocks have advanced 5120 samples, leaving 138880.
    ASSERT_EQ(countIn().remaining, 144000 - 5120);
    rate(96000);
    host.run(512);
    EXPECT_EQ(countIn().rate, 96000.0);
    // The remaining count is rescaled to the new rate: 2 * 138880 = 277760, less the 512 frames of
    // this block, gives 277248.
    EXPECT_EQ(countIn().remaining, 2 * (144000 - 5120) - 512);

    // The end falls 3 s after the start: 277760 samples at the new rate after the change.
    const int32_t changed = host.blocks - 1;
    // The 600-block cap stops the loop if the take never starts.
    while (state() == tamso::Idle && host.blocks < changed + 600)
        host.run(512);
    // 277760 / 512 = 542.5, so the end lands 542 blocks after the block of the change, at offset
    // 256.
    EXPECT_EQ(host.blocks - 1 - changed, 277760 / 512);
    EXPECT_EQ(state(), tamso::Recording);
    EXPECT_NEAR(p().capture.endBeats.load(), (512 - 277760 % 512) * velktest::beatsPerSample(120, 96000),
                1e-12);

    // Halving works the same way.
    countIn().requestStart();
    host.runBlocks(3, 512);
    const int64_t left = countIn().remaining;
    rate(48000);
    host.run(100);
    // Halving rounds the remaining count to the nearest sample before the 100 frames of this block
    // are subtracted.
    EXPECT_EQ(countIn().remaining, std::llround(left / 2.0) - 100);
}

} // namespace
