// Play and Stop: what they ask of the player, in order, for each state it reports.

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include "ErrorReportingApplication.h"
#include "SkinShape.h"
#include "WindowFixture.h"

namespace {

using Calls = std::vector<std::string>;

// The list file is written before the window is created, and the calls made during start-up are
// dropped, so a test sees just what its own commands cause.
class PlaybackCommandsTest : public WindowFixture {
  protected:
    void start(const std::string &domestic) {
        writeList("0.dat", domestic);
        createWindow();
        showWindow();
        player->calls.clear();
    }
    // Play is pressed on its label and Stop on its shape, so both halves of a skin button are
    // used.
    void pressPlay() { QTest::mouseClick(window->lblPlay, Qt::LeftButton); }
    void pressStop() { QTest::mouseClick(window->shpStop, Qt::LeftButton); }
};

TEST_F(PlaybackCommandsTest, PlayClosesUnlessStoppedThenOpensTheTrimmedAddress) {
    start("One\n \t http://127.0.0.1:8080/live/one.ts\t \r\n");
    struct Row {
        int state;
        Calls calls;
    };
    const std::string url = "URL=http://127.0.0.1:8080/live/one.ts";
    // Stopped is the one state that skips close; even the undefined state gets it.
    const Row rows[] = {
        {WMPLib_TLB::wmppsStopped, {"playState", url}},
        {WMPLib_TLB::wmppsUndefined, {"playState", "close", url}},
        {WMPLib_TLB::wmppsPlaying, {"playState", "close", url}},
        {WMPLib_TLB::wmppsPaused, {"playState", "close", url}},
        {WMPLib_TLB::wmppsTransitioning, {"playState", "close", url}},
        {WMPLib_TLB::wmppsReconnecting, {"playState", "close", url}},
    };
    for (const Row &row : rows) {
        // The recording player never changes its state by itself, so each row sets the state that
        // Play will read.
        player->state = row.state;
        player->calls.clear();
        pressPlay();
        EXPECT_EQ(player->calls, row.calls) << "state " << row.state;
    }
}

TEST_F(PlaybackCommandsTest, PlayWithoutAnAddressOpensNothing) {
    // "B" has no address line left to pair with.
    start("A\nhttp://127.0.0.1/a\nB\n");
    window->cboTvList1->setCurrentIndex(1);
    // Changing the index from code does not emit activated(), which Qt keeps for a choice made by
    // the user, so the test emits it.
    emit window->cboTvList1->activated(1);
    player->calls.clear();
    pressPlay();
    // The address is still set, but empty, after the usual close.
    EXPECT_EQ(player->calls, (Calls{"playState", "close", "URL="}));

    // A region with an empty list has no channel to pick, and Play must give the same calls as for
    // a channel without an address.
    writeList("1.dat", "");
    QTest::mouseClick(window->rdoOther, Qt::LeftButton);
    player->calls.clear();
    pressPlay();
    EXPECT_EQ(player->calls, (Calls{"playState", "close", "URL="}));
}

TEST_F(PlaybackCommandsTest, StopClosesUnlessStopped) {
    start("A\nhttp://127.0.0.1/a\n");
    for (int state : {0, 1, 2, 3, 6, 8, 9, 10, 11}) {
        player->state = state;
        player->calls.clear();
        pressStop();
        const Calls expected =
            state == WMPLib_TLB::wmppsStopped ? Calls{"playState"} : Calls{"playState", "close"};
        EXPECT_EQ(player->calls, expected) << "state " << state;
    }
}

TEST_F(PlaybackCommandsTest, AFailingPlayerEndsTheCommandQuietly) {
    start("A\nhttp://127.0.0.1/a\n");
    QString reported;
    // The reporter lambda captures nothing and can therefore only reach the local string through a
    // static pointer.
    static QString *sink = nullptr;
    sink = &reported;
    zentavi::ErrorReportingApplication::setReporter([](const QString &text) { *sink = text; });
    // The player records a call before it throws, so playState appears in the list and nothing may
    // follow it.
    player->failing = true;
    pressPlay();
    EXPECT_EQ(player->calls, (Calls{"playState"}));
    player->calls.clear();
    pressStop();
    EXPECT_EQ(player->calls, (Calls{"playState"}));
    // Gives an error report that was put off to the event loop the chance to arrive before the
    // check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(reported.isEmpty()) << reported.toStdString();
    // Removed while the string is still alive, as the reporter writes through a pointer to it.
    zentavi::ErrorReportingApplication::setReporter(nullptr);
}

TEST_F(PlaybackCommandsTest, PlayOnTheSameChannelClosesAndOpensItAgain) {
    start("A\nhttp://127.0.0.1/a\n");
    player->state = WMPLib_TLB::wmppsPlaying;
    pressPlay();
    pressPlay();
    // The state stays at playing after the first press, so the second one repeats all three calls.
    EXPECT_EQ(player->calls, (Calls{"playState", "close", "URL=http://127.0.0.1/a", "playState",
                                    "close", "URL=http://127.0.0.1/a"}));
}

} // namespace
