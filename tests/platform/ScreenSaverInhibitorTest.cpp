// The inhibitor on its own: the X server's screensaver (watched over a connection of the test's
// own) and the desktop's screensaver service, played by a stand-in on a private session bus.

#include "ScreenSaverInhibitor.h"

#include "PrivateSessionBus.h"
#include "SessionBusOverride.h"
#include "ShortScreenSaver.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zentavi::testing {
namespace {

// Generous: the machine is shared.
constexpr int kWaitMs = 30000;

struct LettingGo {
    const char *name;
    std::function<void(std::unique_ptr<ScreenSaverInhibitor> &)> letGo;
};

void PrintTo(const LettingGo &param, std::ostream *out) {
    *out << param.name;
}

class ScreenSaverInhibitorOnX : public ::testing::TestWithParam<LettingGo> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(saver.usable()) << "the X server has no MIT-SCREEN-SAVER";
        // The measure works: idle, the screensaver comes on by itself.
        ASSERT_TRUE(saver.comesOn());
    }

    SessionBusOverride noBus{kNoSessionBus}; // the machine's desktop stays out of it
    ShortScreenSaver saver;
    std::unique_ptr<ScreenSaverInhibitor> inhibitor = std::make_unique<ScreenSaverInhibitor>();
};

TEST_P(ScreenSaverInhibitorOnX, KeepsTheScreenSaverOffUntilItLetsGo) {
    inhibitor->setInhibited(true);
    // Also takes down the screensaver that was on.
    EXPECT_TRUE(saver.goesOff());
    EXPECT_TRUE(saver.staysOff());
    GetParam().letGo(inhibitor);
    EXPECT_TRUE(saver.comesOn());
}

INSTANTIATE_TEST_SUITE_P(
    LettingGo, ScreenSaverInhibitorOnX,
    ::testing::Values(LettingGo{"Released",
                                [](auto &inhibitor) { inhibitor->setInhibited(false); }},
                      LettingGo{"Destroyed", [](auto &inhibitor) { inhibitor.reset(); }}),
    [](const auto &info) { return std::string(info.param.name); });

// The stand-in prints one line per call (tests/support/ScreenSaverStandIn.cpp):
//   INHIBIT <cookie> <active cookies after> <application> <reason>
//   UNINHIBIT <cookie> <active cookies after>
bool waitForCalls(PrivateSessionBus &bus, int count) {
    return QTest::qWaitFor([&] { return bus.screenSaverCalls().size() >= count; }, kWaitMs);
}

TEST(ScreenSaverInhibitorOnTheBus, HoldsOneCookieAtATimeAndGivesBackTheOneJustGiven) {
    PrivateSessionBus bus(true);
    SessionBusOverride useBus(bus.address());
    auto inhibitor = std::make_unique<ScreenSaverInhibitor>();
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        inhibitor->setInhibited(true);
        ASSERT_TRUE(waitForCalls(bus, 2 * round + 1));
        if (round + 1 < kRounds)
            inhibitor->setInhibited(false);
        else
            inhibitor.reset(); // the program ends
        ASSERT_TRUE(waitForCalls(bus, 2 * round + 2));
    }
    QTest::qWait(500); // a call too many would show by now

    const QStringList calls = bus.screenSaverCalls();
    ASSERT_EQ(calls.size(), 2 * kRounds) << calls.join('\n').toStdString();
    for (int i = 0; i < calls.size(); i += 2) {
        SCOPED_TRACE(calls[i].toStdString());
        const QString cookie = calls[i].section(' ', 1, 1);
        EXPECT_EQ(calls[i], QStringLiteral("INHIBIT %1 1 Zentavi 正在播放").arg(cookie));
        EXPECT_EQ(calls[i + 1], QStringLiteral("UNINHIBIT %1 0").arg(cookie));
    }
}

TEST(ScreenSaverInhibitorOnTheBus, DestroyedWhileTheServiceIsStillAnsweringGivesTheCookieBack) {
    PrivateSessionBus bus(true, 500); // the stand-in holds its answer back
    SessionBusOverride useBus(bus.address());
    auto inhibitor = std::make_unique<ScreenSaverInhibitor>();
    inhibitor->setInhibited(true);
    // No event loop in between: the cookie is still on its way.
    inhibitor.reset();
    ASSERT_TRUE(waitForCalls(bus, 2));
    const QStringList calls = bus.screenSaverCalls();
    EXPECT_EQ(calls.value(1), QStringLiteral("UNINHIBIT %1 0").arg(calls[0].section(' ', 1, 1)))
        << calls.join('\n').toStdString();
}

TEST(ScreenSaverInhibitorOnTheBus, WithoutTheServiceOrAnyBusNothingIsWaitedFor) {
    PrivateSessionBus busWithoutService(false);
    for (const QString &address : {busWithoutService.address(), kNoSessionBus}) {
        SCOPED_TRACE(address.toStdString());
        SessionBusOverride useBus(address);
        QElapsedTimer clock;
        clock.start();
        auto inhibitor = std::make_unique<ScreenSaverInhibitor>();
        inhibitor->setInhibited(true);
        inhibitor->setInhibited(false);
        inhibitor->setInhibited(true);
        inhibitor.reset();
        // Neither the calls nor the end waited: below the 2 s a call to the service may take.
        EXPECT_LT(clock.elapsed(), 2000);
    }
}

} // namespace
} // namespace zentavi::testing
