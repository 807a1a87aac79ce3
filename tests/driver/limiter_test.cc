// The limiter alone: the stage's size from the process's limits, and how many workers may read at
// once as shortages come.
#include "driver/limiter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tvc {
namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;

StageWants Wants() {
  StageWants wants;
  wants.workers = 16;
  wants.window = 128;
  wants.largest_read = 65539;
  wants.bytes_per_worker = 80 * kKiB;
  wants.bytes_per_slot = 512;
  wants.run_reserve = 2 * kMiB;
  return wants;
}

TEST(LimiterTest, TheStageIsSizedWithinTheLimits) {
  struct Case {
    const char* what;
    ResourceLimits limits;
    StageSize size;  // workers, window, buffer bytes
  };
  // With a limit: spare = (left - 2 MiB) / 2; threads at most a quarter of it, at 80 KiB each;
  // buffers the rest, less the window's 129 slots of 512 bytes.
  const std::vector<Case> cases = {
      {"no limits: 16 workers, 128 steps, each the largest read", {}, {16, 128, 128 * 65539}},
      {"plenty of address space",
       {.address_space = 1024 * kMiB, .address_space_in_use = 8 * kMiB},
       {16, 128, 128 * 65539}},
      {"22 MiB left: 10 MiB spare, more than the buffers want",
       {.address_space = 30 * kMiB, .address_space_in_use = 8 * kMiB},
       {16, 128, 128 * 65539}},
      {"4 MiB left: 1 MiB spare, 3 workers",
       {.address_space = 12 * kMiB, .address_space_in_use = 8 * kMiB},
       {3, 128, kMiB - 3 * 80 * kKiB - 129 * 512}},
      {"3 MiB left: 512 KiB spare, 1 worker",
       {.address_space = 11 * kMiB, .address_space_in_use = 8 * kMiB},
       {1, 128, kMiB / 2 - 80 * kKiB - 129 * 512}},
      {"2.25 MiB left: too little for a worker",
       {.address_space = 10 * kMiB + 256 * kKiB, .address_space_in_use = 8 * kMiB},
       {}},
      {"the run's reserve alone",
       {.address_space = 10 * kMiB, .address_space_in_use = 8 * kMiB},
       {}},
      {"beyond the limit already",
       {.address_space = 8 * kMiB, .address_space_in_use = 9 * kMiB},
       {}},
      {"a limit whose use is not known", {.address_space = 100 * kMiB}, {}},
      {"a control group's memory, the tighter of two",
       {.address_space = 1024 * kMiB,
        .address_space_in_use = 8 * kMiB,
        .memory = 6 * kMiB,
        .memory_in_use = 2 * kMiB},
       {3, 128, kMiB - 3 * 80 * kKiB - 129 * 512}},
      {"40 descriptors: 16 workers", {.descriptors = 40}, {16, 128, 128 * 65539}},
      {"12 descriptors: two files for each of 2 workers",
       {.descriptors = 12},
       {2, 128, 128 * 65539}},
      {"8 descriptors: none to spare", {.descriptors = 8}, {}},
      {"1 descriptor", {.descriptors = 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StageSize size = SizeTheStage(c.limits, Wants());
    EXPECT_EQ(size.workers, c.size.workers);
    EXPECT_EQ(size.window, c.size.window);
    EXPECT_EQ(size.buffer_bytes, c.size.buffer_bytes);
    EXPECT_EQ(size.starts(), c.size.workers > 0);
  }
}

// One letter an event: + a read starts (if it may), - a read ends, ! a read ends short of
// descriptors or memory. After each, how many read and how many may.
TEST(LimiterTest, AShortageLowersHowManyRead) {
  struct Case {
    const char* what;
    std::size_t most;
    std::string events;
    std::vector<std::pair<std::size_t, std::size_t>> readers_and_limit;
  };
  const std::vector<Case> cases = {
      {"reads up to the limit", 2, "+++--", {{1, 2}, {2, 2}, {2, 2}, {1, 2}, {0, 2}}},
      {"a shortage while two others read: one may read",
       3,
       "+++!",
       {{1, 3}, {2, 3}, {3, 3}, {2, 1}}},
      {"a shortage alone: none may read", 4, "+!+", {{1, 4}, {0, 0}, {0, 0}}},
      {"the limit never rises again",
       4,
       "++!-++",
       {{1, 4}, {2, 4}, {1, 0}, {0, 0}, {0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReaderLimit limit(c.most);
    std::vector<std::pair<std::size_t, std::size_t>> seen;
    for (const char event : c.events) {
      if (event == '+' && limit.MayStartRead()) limit.ReadStarted();
      if (event == '-') limit.ReadEnded();
      if (event == '!') {
        limit.ReadEnded();
        limit.ShortageMet();
      }
      seen.emplace_back(limit.readers(), limit.limit());
    }
    EXPECT_EQ(seen, c.readers_and_limit);
  }
}

}  // namespace
}  // namespace tvc
