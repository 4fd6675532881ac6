// The remote's keys on the picture: they pick and play as the list and the Play button would.

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QRadioButton>

#include "TvKeys.h"
#include "WindowFixture.h"

namespace {

using Calls = std::vector<std::string>;
using zentavi::TvKey;

// The modifiers decide as much as the key does. Return alone plays, with Alt it asks for full
// screen, and with Control it maps to None. The keypad modifier that comes with Enter makes no
// difference, with or without Alt. A failing row prints its key number, and rows that share a key
// differ in their expected value.
TEST(TvKeyFor, MapsTheRemotesKeysOnly) {
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        TvKey expected;
    } rows[] = {
        {Qt::Key_PageUp, Qt::NoModifier, TvKey::PreviousChannel},
        {Qt::Key_PageDown, Qt::NoModifier, TvKey::NextChannel},
        {Qt::Key_Return, Qt::NoModifier, TvKey::Play},
        {Qt::Key_Enter, Qt::KeypadModifier, TvKey::Play},
        {Qt::Key_F11, Qt::NoModifier, TvKey::FullScreen},
        {Qt::Key_Return, Qt::AltModifier, TvKey::FullScreen},
        {Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, TvKey::FullScreen},
        {Qt::Key_Space, Qt::NoModifier, TvKey::PlayOrStop},
        {Qt::Key_F10, Qt::ShiftModifier, TvKey::ControlMenu},
        {Qt::Key_Menu, Qt::NoModifier, TvKey::ControlMenu},
        {Qt::Key_I, Qt::NoModifier, TvKey::ProgrammeInfo},
        {Qt::Key_I, Qt::ControlModifier, TvKey::None},
        // The arrows stay untouched; so do other modifiers.
        {Qt::Key_Up, Qt::NoModifier, TvKey::None},
        {Qt::Key_Down, Qt::NoModifier, TvKey::None},
        {Qt::Key_Left, Qt::NoModifier, TvKey::None},
        {Qt::Key_Right, Qt::NoModifier, TvKey::None},
        {Qt::Key_PageDown, Qt::ControlModifier, TvKey::None},
        {Qt::Key_Return, Qt::ControlModifier, TvKey::None},
        {Qt::Key_M, Qt::NoModifier, TvKey::None}, // the player's own
        {Qt::Key_Space, Qt::ControlModifier, TvKey::None},
        {Qt::Key_F10, Qt::NoModifier, TvKey::None},
    };
    for (const auto &row : rows)
        EXPECT_EQ(zentavi::tvKeyFor(row.key, row.modifiers), row.expected) << row.key;
}

// Keys go straight to the player's widget, as if the picture had the focus. Tests compare the
// player's recorded calls in exact order, so whatever is logged before the key under test has to
// be cleared first.
class TvKeysTest : public WindowFixture {
  protected:
    // The list is written before the window is built, because the window starts out with it. The
    // player is then set to stopped and the calls made during start-up are dropped, so a test sees
    // just what its own keys cause.
    void start(const std::string &domestic) {
        writeList("0.dat", domestic);
        createWindow();
        showWindow();
        player->state = WMPLib_TLB::wmppsStopped;
        player->calls.clear();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(player->widget(), static_cast<Qt::Key>(key), modifiers);
    }
    // The two list boxes have to stay in step, so a pick that moved one of them alone fails here.
    void expectOn(int index) {
        EXPECT_EQ(window->cboTvList1->currentIndex(), index);
        EXPECT_EQ(window->cboTvList2->currentIndex(), index);
    }
};

// Each channel takes two lines, its name and then its address, so these six lines give indexes 0
// to 2.
const char *kThreeChannels = "A\nhttp://h/a\nB\nhttp://h/b\nC\nhttp://h/c\n";

// The first press goes from index 0 to 1, gives the player the focus, reads its state and sets the
// address. No close is logged because the player is stopped.
TEST_F(TvKeysTest, PageKeysPickTheNeighbourInBothListsAndPlayIt) {
    start(kThreeChannels);
    press(Qt::Key_PageDown);
    expectOn(1);
    EXPECT_EQ(player->calls, (Calls{"focus", "playState", "URL=http://h/b"}));

    player->calls.clear();
    // Two presses go from 1 to 2 and then wrap to 0. Both are logged, so just the last call is
    // compared.
    press(Qt::Key_PageDown);
    press(Qt::Key_PageDown); // past the last: the first
    expectOn(0);
    EXPECT_EQ(player->calls.back(), "URL=http://h/a");

    player->calls.clear();
    press(Qt::Key_PageUp); // before the first: the last
    expectOn(2);
    EXPECT_EQ(player->calls.back(), "URL=http://h/c");
}

// Return plays the current channel without moving the selection, and logs no focus call as the
// page keys do.
TEST_F(TvKeysTest, EnterPlaysAndFullScreenKeysAskForFullScreen) {
    start(kThreeChannels);
    press(Qt::Key_Return);
    EXPECT_EQ(player->calls, (Calls{"playState", "URL=http://h/a"}));

    player->calls.clear();
    press(Qt::Key_F11);
    // Alt+Return must not play as well: the log holds one full-screen call per key and no state
    // read or address.
    press(Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(player->calls, (Calls{"fullScreen=true", "fullScreen=true"}));
}

// Space reads the state once to choose, then play or stop reads it again, hence the two playState
// entries in each row. Undefined, stopped and ready lead to play; playing, transitioning and
// paused lead to stop. Play closes the player first unless it is stopped, so the stopped row alone
// has an address without a close.
TEST_F(TvKeysTest, SpacePlaysWhenStoppedAndStopsOtherwise) {
    start(kThreeChannels);
    const struct {
        int state;
        Calls expected;
    } rows[] = {
        {WMPLib_TLB::wmppsUndefined, {"playState", "playState", "close", "URL=http://h/a"}},
        {WMPLib_TLB::wmppsStopped, {"playState", "playState", "URL=http://h/a"}},
        {WMPLib_TLB::wmppsReady, {"playState", "playState", "close", "URL=http://h/a"}},
        {WMPLib_TLB::wmppsPlaying, {"playState", "playState", "close"}},
        {WMPLib_TLB::wmppsTransitioning, {"playState", "playState", "close"}},
        {WMPLib_TLB::wmppsPaused, {"playState", "playState", "close"}},
    };
    for (const auto &row : rows) {
        player->state = row.state;
        player->calls.clear();
        press(Qt::Key_Space);
        EXPECT_EQ(player->calls, row.expected) << row.state;
    }
}

TEST_F(TvKeysTest, MenuKeysOpenTheControlMenuAtThePicturesCornerOnItsFirstItem) {
    start(kThreeChannels);
    for (const auto &[key, modifiers] :
         {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
        // With the pointer elsewhere, a menu that opened at the pointer instead of the picture's
        // top left corner would fail the position check.
        QCursor::setPos(window->mapToGlobal(QPoint(500, 420))); // away from the picture
        press(key, modifiers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->mnuControl->isVisible(); })) << key;
        EXPECT_EQ(window->mnuControl->pos(), player->widget()->mapToGlobal(QPoint(0, 0)));
        EXPECT_EQ(window->mnuControl->activeAction(), window->mnuTopWindow);
        // Hidden again so that the next round's wait can't succeed on the menu left open by this
        // one.
        window->mnuControl->hide();
    }
    // Qt makes the Menu key a context menu request from the keyboard; a right click keeps the
    // picture's own menu.
    const QPoint corner = player->widget()->mapToGlobal(QPoint(5, 5));
    QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, QPoint(5, 5), corner);
    // sendEvent delivers before it returns, so the menu can be checked at once, without waiting.
    QApplication::sendEvent(player->widget(), &fromKeyboard);
    EXPECT_TRUE(window->mnuControl->isVisible());
    window->mnuControl->hide();
    QContextMenuEvent fromMouse(QContextMenuEvent::Mouse, QPoint(5, 5), corner);
    QApplication::sendEvent(player->widget(), &fromMouse);
    EXPECT_FALSE(window->mnuControl->isVisible());
    // Nothing has cleared the log since start, so this covers both keys and both context menu
    // events.
    EXPECT_TRUE(player->calls.empty());
}

TEST_F(TvKeysTest, MediaKeysPlayAndStopWhereverTheFocusIs) {
    start(kThreeChannels);
    // A widget has the focus only while its window is active, so the window is activated before
    // the list box is given the focus.
    window->activateWindow();
    window->cboTvList1->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->cboTvList1->hasFocus(); }));
    // The play key is no toggle: on a playing player it closes and then sets the current channel's
    // address again.
    player->state = WMPLib_TLB::wmppsPlaying;
    QTest::keyClick(window->cboTvList1, Qt::Key_MediaPlay);
    EXPECT_EQ(player->calls, (Calls{"playState", "close", "URL=http://h/a"}));
    player->calls.clear();
    // Sent to a radio button this time, so neither key goes through the picture.
    QTest::keyClick(window->rdoOther, Qt::Key_MediaStop);
    EXPECT_EQ(player->calls, (Calls{"playState", "close"}));
}

// With no channels there is nothing to pick or play, and the keys don't even read the player's
// state.
TEST_F(TvKeysTest, NothingHappensOnAnEmptyListOrForOtherKeys) {
    start("");
    for (int key : {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Return})
        press(key);
    EXPECT_TRUE(player->calls.empty());

    writeList("0.dat", kThreeChannels);
    // Loads the new list into the window that is already open. Calls made by the loading are
    // cleared before the arrows are pressed.
    window->LoadTvList(listFolders().listFile(zentavi::Region::Domestic));
    player->calls.clear();
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right})
        press(key);
    EXPECT_TRUE(player->calls.empty());
    expectOn(0);
}

// start() won't do here, because the menu has to be a child of the player's widget before the
// window is constructed around that player. The raw pointer is taken before the move for the same
// reason as in createWindow.
TEST_F(TvKeysTest, ThePlayersMenuGetsAllOfItsKeys) {
    writeList("0.dat", kThreeChannels);
    // The real player's context menu is a child of its widget from the start, as this one is.
    auto recording = std::make_unique<RecordingPlayer>();
    player = recording.get();
    auto *menu = new QMenu(player->widget());
    QObject::connect(menu->addAction(QStringLiteral("First")), &QAction::triggered,
                     [&] { player->calls.push_back("first"); });
    QObject::connect(menu->addAction(QStringLiteral("Second")), &QAction::triggered,
                     [&] { player->calls.push_back("second"); });
    window = std::make_unique<TfrmMain>(std::move(recording), listFolders());
    showWindow();
    player->state = WMPLib_TLB::wmppsStopped;
    player->calls.clear();

    // popup returns at once, unlike exec, so the test can go on to send keys to the open menu.
    menu->popup(window->mapToGlobal(QPoint(100, 100)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // The first Down highlights First and the second one Second. If the window took Page Down or
    // F11 while the menu is open, an address or a full-screen call would join the log.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_F11})
        QTest::keyClick(menu, key);
    // Return must trigger the highlighted item and close the menu, not play the channel, so
    // "second" is the sole entry.
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(player->calls, Calls{"second"});
    expectOn(0);
}

} // namespace
