// The policy alone: sequences of what reads found, and the mode the stage is in after each.
#include "driver/read_ahead_policy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tvc {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Mode = ReadAheadPolicy::Mode;

// One letter an event: r / R a read in the run's thread that did not wait / waited; s / S a sample
// handed out that did not wait / waited; d the window's memory wanted back; e the window ran empty.
// One letter a mode: I in the run's thread, A reading ahead, D draining.
std::string Modes(ReadAheadPolicy& policy, const std::string& events) {
  std::string modes;
  for (const char event : events) {
    switch (event) {
      case 'r':
      case 'R':
        policy.ReadInRunThread(event == 'R');
        break;
      case 's':
      case 'S':
        policy.SampleHandedOut(event == 'S');
        break;
      case 'd':
        policy.Drain();
        break;
      case 'e':
        policy.BackInRunThread();
        break;
    }
    modes += policy.mode() == Mode::kInRunThread    ? 'I'
             : policy.mode() == Mode::kReadingAhead ? 'A'
                                                    : 'D';
  }
  return modes;
}

TEST(ReadAheadPolicyTest, SequencesOfReads) {
  struct Case {
    const char* what;
    std::size_t window;
    std::string events;
    std::string modes;
  };
  // A window of 14 goes back after 2 samples in a row that did not wait; one of 128 after 18.
  const std::vector<Case> cases = {
      {"a warm stretch stays in the run's thread", 14, "rrrrrrrr", "IIIIIIII"},
      {"a cold stretch: the first read that waits starts reading ahead", 14, "rrRSSSS", "IIAAAAA"},
      {"cold, then warm: the window drains, and runs empty", 14,
       "RSSss"
       "e"
       "rr",
       "AAAAD"
       "I"
       "II"},
      {"a sample that waited starts the count again", 14, "RsSsSss", "AAAAAAD"},
      {"every other file in memory: samples of both kinds never drain", 14, "RsSsSsSsSsS",
       "AAAAAAAAAAA"},
      {"the default window drains after 18 samples in a row", 128, "R" + std::string(17, 's') + "s",
       "A" + std::string(17, 'A') + "D"},
      {"17 are not enough, and a waiting one starts again", 128,
       "R" + std::string(17, 's') + "S" + std::string(17, 's'), std::string(36, 'A')},
      {"a read that waits while draining changes nothing", 14, "RssRR", "AADDD"},
      {"the memory wanted back drains at once", 14,
       "RSdSe"
       "R",
       "AADDI"
       "A"},
      {"nothing to drain in the run's thread", 14, "drsS", "IIII"},
      {"a window of one goes back after one sample", 1, "RsSs", "ADDD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReadAheadPolicy policy(c.window);
    EXPECT_EQ(Modes(policy, c.events), c.modes);
  }
}

// Where the system cannot tell what it holds (Windows), reads are timed: slower than the threshold,
// 1 ms unless set otherwise, is a read that waited.
TEST(ReadAheadPolicyTest, TimedReadsAtTheDefaultThreshold) {
  const ReadAheadPolicy policy(128);
  struct Case {
    std::chrono::nanoseconds duration;
    bool waited;
  };
  const Case cases[] = {
      {microseconds(0), false},   {microseconds(40), false},   {microseconds(300), false},
      {microseconds(999), false}, {microseconds(1000), false}, {microseconds(1001), true},
      {microseconds(1500), true}, {milliseconds(8), true},     {milliseconds(200), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(policy.TookLong(c.duration), c.waited) << c.duration.count() << " ns";
  }
  // A timed run: cached reads of tens of microseconds, one seek, then samples from the cache.
  ReadAheadPolicy run(128);
  for (const auto duration : {microseconds(60), microseconds(90), microseconds(400)}) {
    run.ReadInRunThread(run.TookLong(duration));
  }
  EXPECT_EQ(run.mode(), Mode::kInRunThread);
  run.ReadInRunThread(run.TookLong(microseconds(4200)));
  EXPECT_EQ(run.mode(), Mode::kReadingAhead);
  for (int i = 0; i < 18; ++i) run.SampleHandedOut(run.TookLong(microseconds(150)));
  EXPECT_EQ(run.mode(), Mode::kDraining);
}

TEST(ReadAheadPolicyTest, OneStepInSevenIsASample) {
  std::string samples;
  for (std::uint64_t sequence = 0; sequence < 16; ++sequence) {
    samples += ReadAheadPolicy::IsSample(sequence) ? 'x' : '.';
  }
  EXPECT_EQ(samples, "x......x......x.");
}

}  // namespace
}  // namespace tvc
