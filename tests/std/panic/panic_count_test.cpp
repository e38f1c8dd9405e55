// The panic counts: a thread is panicking only by its own count, however many others are.
#include <gtest/gtest.h>

#include <thread>

#include <tavo/panic_count.hpp>

namespace {

namespace pc = tavo::panicking::panic_count;
using tavo::panicking::GLOBAL_PANIC_COUNT;

TEST(PanicCount, OnlyTheCountingThreadIsPanicking) {
  EXPECT_FALSE(tavo::thread::panicking());
  const auto global = GLOBAL_PANIC_COUNT.load();
  EXPECT_EQ(pc::increase(), 1u);
  EXPECT_TRUE(tavo::thread::panicking());
  EXPECT_TRUE(tavo::panicking::panicking());
  EXPECT_EQ(GLOBAL_PANIC_COUNT.load(), global + 1);
  bool other = true;
  std::thread([&] { other = tavo::thread::panicking() || pc::get() != 0; }).join();
  EXPECT_FALSE(other);
  EXPECT_EQ(pc::increase(), 2u); // a panic during a panic
  EXPECT_EQ(pc::get(), 2u);
  EXPECT_EQ(pc::decrease(), 1u);
  EXPECT_EQ(pc::decrease(), 0u);
  EXPECT_FALSE(tavo::thread::panicking());
  EXPECT_TRUE(pc::is_zero());
  EXPECT_EQ(GLOBAL_PANIC_COUNT.load(), global);
}

} // namespace
