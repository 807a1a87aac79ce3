// The ordered window alone, on the test's own thread: the test claims and finishes steps as the
// workers would, in whatever order it likes, and takes the steps out as the run's thread would.
#include "driver/ordered_window.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvc {
namespace {

using ReadEnd = OrderedWindow::ReadEnd;

// A window of `steps` over memory of its own.
class Window {
 public:
  explicit Window(std::size_t steps, std::size_t readers = 16)
      : slots_(steps + 1), states_(steps + 1) {
    window_.Attach(slots_, states_, readers);
  }
  OrderedWindow& operator*() { return window_; }
  OrderedWindow* operator->() { return &window_; }

  // Puts a step in: 'm' a match, 'f' a failed search, 'o' the run's own report.
  bool Push(char kind) {
    StepRequest& request = window_.FreeSlot().request;
    request.kind = kind == 'f' ? SearchStep::kFailure : SearchStep::kMatch;
    request.file.name = std::to_string(window_.next_sequence());
    request.file.is_standard_output = kind == 'o';
    return window_.Publish(1) == 1;
  }

  // Takes the head out: its name, with '*' when the run's thread must read it; "busy" while a
  // worker reads it (the run's thread would wait for it).
  std::string TakeHead() {
    if (window_.WorkerReadsHead()) return "busy";
    bool run_reads_it = false;
    OrderedWindow::Slot* head = window_.TakeHead(&run_reads_it);
    if (head == nullptr) return "none";
    if (run_reads_it) window_.HandOut();
    return head->request.file.name + (run_reads_it ? "*" : "");
  }

 private:
  std::vector<OrderedWindow::Slot> slots_;
  std::vector<OrderedWindow::SlotState> states_;
  OrderedWindow window_;
};

std::string Claimed(OrderedWindow& window) {
  const std::optional<std::uint64_t> claimed = window.Claim();
  return claimed ? std::to_string(*claimed) : "none";
}

TEST(OrderedWindowTest, StepsComeOutInRunOrderWhateverOrderTheirReadsEnd) {
  Window window(8);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(window.Push('m'));
  EXPECT_EQ(Claimed(*window), "0");
  EXPECT_EQ(Claimed(*window), "1");
  EXPECT_EQ(Claimed(*window), "2");
  window->Finish(2, ReadEnd::kRead);
  window->Finish(0, ReadEnd::kRead);
  EXPECT_EQ(window.TakeHead(), "0");
  window->Finish(1, ReadEnd::kRead);
  EXPECT_EQ(window.TakeHead(), "1");
  EXPECT_EQ(window.TakeHead(), "2");
  // Step 3 reached the head before a worker took it: the run's thread reads it.
  EXPECT_EQ(window.TakeHead(), "3*");
  EXPECT_EQ(Claimed(*window), "4");
  window->Finish(4, ReadEnd::kRead);
  EXPECT_EQ(window.TakeHead(), "4");
  EXPECT_EQ(window.TakeHead(), "none");
  EXPECT_TRUE(window->empty());
}

TEST(OrderedWindowTest, StepsThatNoWorkerMayRead) {
  Window window(8);
  EXPECT_FALSE(window.Push('f'));  // a failed search: nothing to read
  EXPECT_FALSE(window.Push('o'));  // the run's own report: read in its turn
  EXPECT_TRUE(window.Push('m'));
  EXPECT_EQ(Claimed(*window), "2");
  EXPECT_EQ(Claimed(*window), "none");
  window->Finish(2, ReadEnd::kRead);
  EXPECT_EQ(window.TakeHead(), "0");
  EXPECT_EQ(window.TakeHead(), "1*");
  EXPECT_EQ(window.TakeHead(), "2");
}

// Steps put in one by one without the lock join the window together; a worker that finishes one
// step takes the next under the same lock.
TEST(OrderedWindowTest, StepsJoinTogetherAndWorkersGoOnToTheNext) {
  Window window(8);
  const char kinds[] = {'m', 'f', 'm'};
  for (std::size_t k = 0; k < 3; ++k) {
    StepRequest& request = window->FreeSlot(k).request;
    request.kind = kinds[k] == 'f' ? SearchStep::kFailure : SearchStep::kMatch;
    request.file.name = std::to_string(window->next_sequence(k));
  }
  EXPECT_EQ(Claimed(*window), "none");  // not yet published
  EXPECT_EQ(window->Publish(3), 2u);
  EXPECT_EQ(Claimed(*window), "0");
  const std::optional<std::uint64_t> next = window->FinishAndClaim(0, ReadEnd::kRead);
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, 2u);
  EXPECT_EQ(window->FinishAndClaim(2, ReadEnd::kRead), std::nullopt);
  EXPECT_EQ(window.TakeHead(), "0");
  EXPECT_EQ(window.TakeHead(), "1");
  EXPECT_EQ(window.TakeHead(), "2");
  EXPECT_EQ(window.TakeHead(), "none");
}

TEST(OrderedWindowTest, TheWindowHoldsItsStepsAndNoMore) {
  Window window(3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(window->Room(), 3u - i);
    window.Push('m');
  }
  EXPECT_EQ(window->Room(), 0u);
  EXPECT_EQ(window.TakeHead(), "0*");
  EXPECT_TRUE(window->HasRoom());
}

// How many workers may read at once: a shortage lowers it for good, the window's own memory being
// full does not.
TEST(OrderedWindowTest, TheReaderLimit) {
  {
    SCOPED_TRACE("two at once");
    Window window(8, 2);
    for (int i = 0; i < 4; ++i) window.Push('m');
    EXPECT_EQ(Claimed(*window), "0");
    EXPECT_EQ(Claimed(*window), "1");
    EXPECT_EQ(Claimed(*window), "none");
    window->Finish(0, ReadEnd::kRead);
    EXPECT_EQ(Claimed(*window), "2");
  }
  {
    SCOPED_TRACE("a shortage while two others read");
    Window window(8, 3);
    for (int i = 0; i < 6; ++i) window.Push('m');
    EXPECT_EQ(Claimed(*window), "0");
    EXPECT_EQ(Claimed(*window), "1");
    EXPECT_EQ(Claimed(*window), "2");
    window->Finish(1, ReadEnd::kShortOfResources);
    EXPECT_EQ(window->reader_limit(), 1u);
    window->Finish(0, ReadEnd::kRead);
    EXPECT_EQ(Claimed(*window), "none");  // still one reads
    window->Finish(2, ReadEnd::kRead);
    EXPECT_EQ(Claimed(*window), "3");
    EXPECT_EQ(Claimed(*window), "none");
    EXPECT_EQ(window.TakeHead(), "0");
    EXPECT_EQ(window.TakeHead(), "1*");  // handed back
  }
  {
    SCOPED_TRACE("a shortage alone");
    Window window(8, 4);
    for (int i = 0; i < 3; ++i) window.Push('m');
    EXPECT_EQ(Claimed(*window), "0");
    window->Finish(0, ReadEnd::kShortOfResources);
    EXPECT_EQ(Claimed(*window), "none");
    EXPECT_EQ(window.TakeHead(), "0*");
    EXPECT_EQ(window.TakeHead(), "1*");
  }
  {
    SCOPED_TRACE("the window's memory full");
    Window window(8, 4);
    for (int i = 0; i < 3; ++i) window.Push('m');
    EXPECT_EQ(Claimed(*window), "0");
    window->Finish(0, ReadEnd::kNoRoom);
    EXPECT_EQ(window->reader_limit(), 4u);
    EXPECT_EQ(Claimed(*window), "1");
    EXPECT_EQ(window.TakeHead(), "0*");
  }
  {
    SCOPED_TRACE("the run's thread met a shortage");
    Window window(8, 4);
    window->RunThreadMetShortage();
    EXPECT_EQ(window->reader_limit(), 0u);
  }
}

// While the run's thread waits for quiet no worker starts a read; once it lets them, it learns how
// many steps wait for one.
TEST(OrderedWindowTest, QuietForTheRunsThread) {
  Window window(8);
  for (int i = 0; i < 4; ++i) window.Push('m');
  EXPECT_EQ(Claimed(*window), "0");
  window->Finish(0, ReadEnd::kRead);
  window->WaitUntilNoWorkerReads();  // none reads: returns at once
  EXPECT_EQ(Claimed(*window), "none");
  EXPECT_EQ(window->LetWorkersRead(), 3u);
  EXPECT_EQ(Claimed(*window), "1");
}

}  // namespace
}  // namespace tvc
