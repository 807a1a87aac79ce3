// The ring of buffers alone: buffers taken from one block of memory and given back in about the
// order they were taken.
#include "driver/buffer_ring.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tvc {
namespace {

// Each buffer takes its size and a 16-byte header, rounded up to 16: 100 bytes take 128, 48 take
// 64. One word an event: "t100" takes 100 bytes (a buffer numbered in order, or a refusal), "g2"
// gives buffer 2 back. The outcome: one letter a take, + for a buffer, - for a refusal.
std::string Play(std::size_t capacity, const std::vector<std::string>& events) {
  alignas(16) static std::uint8_t memory[4096];
  BufferRing ring;
  ring.Attach(std::span(memory, capacity));
  std::vector<std::span<std::uint8_t>> buffers;
  std::string outcome;
  for (const std::string& event : events) {
    const std::size_t number = std::stoul(event.substr(1));
    if (event[0] == 't') {
      const std::optional<std::span<std::uint8_t>> buffer = ring.Take(number);
      outcome += buffer ? '+' : '-';
      if (buffer) {
        EXPECT_EQ(buffer->size(), number);
        EXPECT_TRUE(ring.Holds(*buffer));
        // Buffers never overlap: each is filled with its number and checked when it goes back.
        for (std::uint8_t& byte : *buffer) byte = static_cast<std::uint8_t>(buffers.size());
        buffers.push_back(*buffer);
      }
    } else {
      for (const std::uint8_t byte : buffers.at(number)) {
        EXPECT_EQ(byte, static_cast<std::uint8_t>(number)) << event;
      }
      ring.Give(buffers.at(number));
    }
  }
  return outcome;
}

TEST(BufferRingTest, TakesAndGivesBack) {
  struct Case {
    const char* what;
    std::size_t capacity;
    std::vector<std::string> events;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {"fills up, then refuses", 512, {"t100", "t100", "t100", "t100", "t1"}, "++++-"},
      {"more than the whole memory", 512, {"t497", "t496"}, "-+"},
      {"given back in order, the space comes back",
       512,
       {"t100", "t100", "t100", "t100", "g0", "t100", "t100"},
       "+++++-"},
      {"given back out of order, the space comes back only with the oldest",
       512,
       {"t100", "t100", "t100", "t100", "g1", "g2", "t100", "g0", "t100", "t100", "t100", "t100"},
       "++++-+++-"},
      {"a buffer that does not fit at the end wraps to the start",
       512,
       {"t200", "t200", "g0", "t100", "t50", "t50"},
       "++++-"},
      {"wrapped, the ring is full up to the oldest",
       512,
       {"t200", "t200", "g0", "t200", "t1"},
       "+++-"},
      {"once all are back it starts again at the front", 512, {"t300", "g0", "t400"}, "++"},
      {"nothing taken: an empty buffer still costs a header", 32, {"t0", "t0", "t0"}, "++-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Play(c.capacity, c.events), c.outcome);
  }
}

TEST(BufferRingTest, WithoutMemoryEveryTakeIsRefused) {
  BufferRing ring;
  EXPECT_EQ(ring.Take(1), std::nullopt);
  alignas(16) std::uint8_t memory[256];
  ring.Attach(memory);
  const std::optional<std::span<std::uint8_t>> buffer = ring.Take(10);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(ring.used(), 32u);
  ring.Give(*buffer);
  EXPECT_EQ(ring.used(), 0u);
  ring.Detach();
  EXPECT_EQ(ring.Take(1), std::nullopt);
  EXPECT_FALSE(ring.Holds(std::span(memory, 16)));
}

}  // namespace
}  // namespace tvc
