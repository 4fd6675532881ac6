// The watch that retires a core growing without end: real memory and real descriptors.

#include "ResourceWatch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace zentavi {
namespace {

using namespace std::chrono_literals;

bool waitUntil(const std::atomic<int> &value, int wanted) {
    for (int i = 0; i < 100 && value.load() != wanted; ++i)
        std::this_thread::sleep_for(20ms);
    return value.load() == wanted;
}

TEST(ExceedsBounds, GrowthAndCeiling) {
    constexpr std::size_t MiB = 1 << 20;
    const ResourceBounds bounds{
        .memoryGrowth = 100 * MiB, .memoryCeiling = 1000 * MiB, .descriptorGrowth = 10};
    const ResourceUse base{300 * MiB, 20};
    EXPECT_FALSE(exceedsBounds({400 * MiB, 30}, base, bounds));
    EXPECT_TRUE(exceedsBounds({401 * MiB, 30}, base, bounds));
    EXPECT_TRUE(exceedsBounds({300 * MiB, 31}, base, bounds));
    // Near the ceiling the growth allowed shrinks, but never below a quarter of it.
    EXPECT_TRUE(exceedsBounds({1001 * MiB, 20}, {950 * MiB, 20}, bounds));
    EXPECT_FALSE(exceedsBounds({1224 * MiB, 20}, {1200 * MiB, 20}, bounds));
    EXPECT_TRUE(exceedsBounds({1226 * MiB, 20}, {1200 * MiB, 20}, bounds));
}

TEST(ResourceWatch, ReportsOnceWhenALoadGrowsPastItsBoundsAndNotAfterItStopped) {
    std::atomic<int> reports = 0;
    std::atomic<uint64_t> reported = 0;
    ResourceWatch watch(
        [&](uint64_t load) {
            reported = load;
            ++reports;
        },
        {.memoryGrowth = 64 << 20, .memoryCeiling = 0, .descriptorGrowth = 16}, 20ms);

    // Memory: touched, so it is resident.
    uint64_t load = watch.loadStarting();
    std::this_thread::sleep_for(100ms);
    auto block = std::make_unique<char[]>(128 << 20);
    std::memset(block.get(), 1, 128 << 20);
    ASSERT_TRUE(waitUntil(reports, 1));
    EXPECT_EQ(reported, load);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(reports, 1) << "once per load";
    block.reset();

    // Descriptors, from a fresh baseline.
    load = watch.loadStarting();
    std::this_thread::sleep_for(100ms);
    std::vector<int> descriptors;
    for (int i = 0; i < 32; ++i)
        descriptors.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(waitUntil(reports, 2));
    EXPECT_EQ(reported, load);
    for (int fd : descriptors)
        close(fd);

    // Nothing loaded: nothing watched.
    watch.loadStarting();
    std::this_thread::sleep_for(100ms);
    watch.stopWatching();
    for (int i = 0; i < 32; ++i)
        descriptors[i] = open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(reports, 2);
    for (int fd : descriptors)
        close(fd);
}

} // namespace
} // namespace zentavi
