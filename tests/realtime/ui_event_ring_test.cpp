// The UI event ring between two threads, the way the editor and the audio thread
// use it: one thread pushes numbered events without waiting and counts those a
// full ring refuses; the other takes them in bursts of at most a ring's worth, as
// a block does, every few thousand events waits until the full ring has refused
// one, and for stretches runs right behind the producer. The producer goes on
// until a set number of events was accepted. Every accepted event must arrive
// exactly once, whole and in order, and no refused one may arrive. Every wait
// ends at the test's one deadline (tests/support/waits.hpp), and the first that
// saw nothing fails the test.
// ThreadSanitizer checks the hand-over of the slots.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "plugin/sound/ui_event_ring.hpp"
#include "tests/support/waits.hpp"

namespace {

using palmtone::InputEvent;
using palmtone::UiEventRing;

// Every field depends on n, so a slot read before it was completely written shows.
InputEvent numbered(int32_t n) {
    return {n, n & 0xFF, (n >> 8) & 0x7F, (n >> 15) & 0x7F, ~n};
}

bool same(const InputEvent& a, const InputEvent& b) {
    return a.frame == b.frame && a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2 &&
           a.order == b.order;
}

TEST(UiEventRing, HoldsAFullRingAcrossTheWrapAndDiscardsWhatWaits) {
    auto ring = std::make_unique<UiEventRing>();
    int32_t n = 0;
    // Move the indices near the end of the array, so the full ring wraps.
    for (; n < 200; ++n) {
        ASSERT_TRUE(ring->push(numbered(n)));
        ASSERT_TRUE(ring->take([](const InputEvent&) {}));
    }
    EXPECT_TRUE(ring->empty());
    for (uint32_t i = 0; i < UiEventRing::capacity; ++i)
        ASSERT_TRUE(ring->push(numbered(n + static_cast<int32_t>(i)))) << i;
    EXPECT_EQ(ring->size(), 255u);
    EXPECT_FALSE(ring->push(numbered(-1))) << "one slot always stays empty";
    EXPECT_EQ(ring->size(), 255u);
    for (uint32_t i = 0; i < ring->size(); ++i)
        ASSERT_TRUE(same(ring->peek(i), numbered(n + static_cast<int32_t>(i)))) << i;

    InputEvent first{};
    EXPECT_TRUE(ring->take([&](const InputEvent& e) { first = e; }));
    EXPECT_TRUE(same(first, numbered(n)));
    EXPECT_TRUE(ring->push(numbered(-2))) << "a taken slot is free again";
    EXPECT_FALSE(ring->push(numbered(-3)));

    ring->discard();
    EXPECT_TRUE(ring->empty());
    EXPECT_FALSE(ring->take([](const InputEvent&) { ADD_FAILURE() << "an event after the discard"; }));
    EXPECT_TRUE(ring->push(numbered(7)));
    EXPECT_TRUE(ring->take([&](const InputEvent& e) { first = e; }));
    EXPECT_TRUE(same(first, numbered(7)));
}

TEST(UiEventRing, EveryAcceptedEventArrivesOnceInOrder) {
    constexpr size_t wanted = 300000; // accepted events; the ring wraps over a thousand times
    constexpr size_t stallEvery = 5000;
    auto ring = std::make_unique<UiEventRing>();
    const velktest::Deadline deadline;
    std::atomic<bool> producing{true};
    std::atomic<bool> stalled{false}; // the consumer waits for the ring to refuse an event
    std::atomic<bool> quit{false};    // the consumer has failed: the producer stops
    std::atomic<long> refused{0};
    std::vector<char> accepted; // the producer's; read after the join
    accepted.reserve(wanted + wanted / 8);
    std::string producerFailure; // the producer's; read after the join

    std::thread producer([&] {
        std::mt19937 random(11);
        size_t acceptedSoFar = 0;
        for (int32_t n = 0; acceptedSoFar < wanted && !quit.load(); ++n) {
            // One stretch in eight goes in step with the consumer: each event
            // enters an empty ring and is taken right behind its publication.
            if (n / 1000 % 8 == 1 &&
                !velktest::waitFor([&] { return ring->empty() || stalled.load() || quit.load(); },
                                   deadline)) {
                producerFailure =
                    "in step with the consumer, event " + std::to_string(n) + " found the ring never emptied";
                break;
            }
            if (ring->push(numbered(n))) {
                accepted.push_back(1);
                ++acceptedSoFar;
            } else {
                accepted.push_back(0);
                refused.fetch_add(1); // what Plugin::pushUiEvent turns into an overflow
                // A full ring waits for the consumer, as a player's next key would.
                velktest::nap();
                if (deadline.passed()) {
                    producerFailure = "the ring was still full at event " + std::to_string(n);
                    break;
                }
            }
            if (random() % 64 == 0) velktest::spin(random() % 256);
        }
        producing.store(false);
    });

    std::vector<InputEvent> received; // the consumer's
    received.reserve(wanted);
    std::mt19937 random(13);
    size_t nextStall = 0;
    std::string failure;
    for (;;) {
        // Every few thousand events the audio thread falls behind until the
        // full ring has refused an event.
        if (received.size() >= nextStall) {
            nextStall += stallEvery;
            const long before = refused.load();
            stalled.store(true);
            const bool refusal =
                velktest::waitFor([&] { return refused.load() > before || !producing.load(); }, deadline);
            stalled.store(false);
            if (!refusal) {
                failure = "a consumer stalled after " + std::to_string(received.size()) +
                          " events, and the full ring refused nothing";
                break;
            }
        }
        const bool last = !producing.load();
        for (uint32_t taken = 0; taken < UiEventRing::capacity; ++taken)
            if (!ring->take([&](const InputEvent& e) { received.push_back(e); })) break;
        if (last && ring->empty()) break;
        if (deadline.passed()) {
            failure = std::string(last ? "the ring never showed empty after the producer's last event"
                                       : "the producer had not finished") +
                      ", with " + std::to_string(received.size()) + " events taken";
            break;
        }
        if (random() % 4 == 0) velktest::nap();
    }
    if (!failure.empty()) {
        // Frees the producer, should a push wait for room: it stops at `quit`,
        // so a few seconds are plenty once the deadline has gone.
        constexpr std::chrono::seconds producerEndLimit{5};
        quit.store(true);
        if (!velktest::waitFor(
                [&] {
                    ring->discard();
                    return !producing.load();
                },
                producerEndLimit)) {
            std::fprintf(stderr, "%s; then the producer did not end in %lld s\n", failure.c_str(),
                         static_cast<long long>(producerEndLimit.count()));
            std::abort();
        }
    }
    producer.join();

    // Each names what had not happened by the deadline.
    EXPECT_EQ(failure, "") << velktest::patience.count() << " s after the start";
    EXPECT_EQ(producerFailure, "") << velktest::patience.count() << " s after the start";
    if (!failure.empty() || !producerFailure.empty()) return;
    std::vector<int32_t> expected;
    for (size_t n = 0; n < accepted.size(); ++n)
        if (accepted[n]) expected.push_back(static_cast<int32_t>(n));
    ASSERT_EQ(received.size(), expected.size()) << "events lost or repeated";
    for (size_t i = 0; i < received.size(); ++i)
        ASSERT_TRUE(same(received[i], numbered(expected[i])))
            << "arrival " << i << " holds event " << received[i].frame << ", not " << expected[i];
    EXPECT_EQ(static_cast<long>(expected.size()) + refused.load(), static_cast<long>(accepted.size()));
    EXPECT_GT(refused.load(), 0) << "the ring never filled";
    EXPECT_GT(expected.size(), 20u * UiEventRing::slots) << "the ring wrapped too few times";
    std::printf("%zu events arrived, %ld refused\n", expected.size(), refused.load());
}

} // namespace
