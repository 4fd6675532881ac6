// The window as assistive technology reads it, through Qt's accessibility interfaces (what the
// AT-SPI bridge serves): what is named and how, what is left out, and the press actions.

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>
#include <functional>

#include "ChannelDropDown.h"
#include "SkinShape.h"
#include "WindowFixture.h"

namespace {

// Pieces of the addresses that SetUp writes into the lists; one of them in a text that is read out
// means an address got through.
const char *const kAddressMarks[] = {"://", "127.0.0.1", "token", "secret"};

QAccessibleInterface *iface(QObject *object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Null children stay in the list, so its size equals childCount(); collect skips them.
QList<QAccessibleInterface *> children(QAccessibleInterface *node) {
    QList<QAccessibleInterface *> all;
    for (int i = 0; i < node->childCount(); ++i)
        all << node->child(i);
    return all;
}

// Depth first, a node before its descendants. The starting node is collected too, so callers that
// want only what lies below must skip it.
void collect(QAccessibleInterface *node, QList<QAccessibleInterface *> &into) {
    into << node;
    for (QAccessibleInterface *child : children(node))
        if (child)
            collect(child, into);
}

std::pair<QAccessible::Role, QString> readOf(QAccessibleInterface *node) {
    return {node->role(), node->text(QAccessible::Name)};
}

// Each test starts with a shown window, two channels in the first region's list and one in the
// second's, and an empty record of player calls.
class AccessibilityTest : public WindowFixture {
  protected:
    // The lists are written before createWindow because the window reads 0.dat while it is being
    // created. Clearing the calls last drops the focus call that showing the window makes.
    void SetUp() override {
        WindowFixture::SetUp();
        writeList("0.dat", "CCTV-1\nhttp://127.0.0.1:1/one?token=secret\n"
                           "CCTV-2\nrtsp://127.0.0.1:2/two#http://127.0.0.1:3/x|Cookie=secret\n");
        writeList("1.dat", "BBC\nhttp://127.0.0.1:4/bbc\n");
        createWindow();
        showWindow();
        player->calls.clear();
    }

    // Matches a whole recorded entry, wherever it stands in the record; order and repeats are not
    // looked at.
    bool called(const std::string &call) const {
        return std::find(player->calls.begin(), player->calls.end(), call) != player->calls.end();
    }
};

// Checks the top level in exact order, then the links between parents and children, then the
// region group. The later parts index into the top level, so its size is asserted first.
TEST_F(AccessibilityTest, WindowReadsAsItsNamedControls) {
    QAccessibleInterface *root = iface(window.get());
    EXPECT_EQ(readOf(root), std::make_pair(QAccessible::Window, QStringLiteral("Zentavi")));

    const QList<QAccessibleInterface *> top = children(root);
    const std::pair<QAccessible::Role, QString> expected[] = {
        {QAccessible::Button, "播放"},     {QAccessible::Button, "停止"},
        {QAccessible::Button, "控制菜单"}, {QAccessible::Button, "最小化"},
        {QAccessible::Button, "关闭"},     {QAccessible::Grouping, "地区"},
        {QAccessible::ComboBox, "频道"},
    };
    // The controls, then the panel with the player; nothing else (captions, artwork, the
    // address list).
    ASSERT_EQ(top.size(), std::size(expected) + 1);
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(readOf(top[static_cast<qsizetype>(i)]), expected[i]) << i;
    // The panel is the one extra child counted above. It is told by its object, as it has no row
    // in the table.
    EXPECT_EQ(top.last()->object(), window->pnlTv);
    EXPECT_EQ(top[6]->text(QAccessible::Value), "CCTV-1");
    EXPECT_EQ(top[6]->text(QAccessible::Description), "CCTV-1");

    // The tree holds together both ways, as the bridge walks it up and down.
    QList<QAccessibleInterface *> all;
    collect(root, all);
    for (QAccessibleInterface *node : all) {
        // The root's parent is the application, which lies outside the collected tree.
        if (node == root)
            continue;
        QAccessibleInterface *parent = node->parent();
        ASSERT_NE(parent, nullptr) << node->text(QAccessible::Name).toStdString();
        // Interfaces are compared by pointer: looking a node up in its parent must lead back to
        // the very same interface, not to an equal copy.
        EXPECT_EQ(parent->child(parent->indexOfChild(node)), node)
            << node->text(QAccessible::Name).toStdString();
    }

    QAccessibleInterface *regions = top[5];
    ASSERT_EQ(regions->childCount(), 3);
    const QRadioButton *buttons[] = {window->rdoChina, window->rdoOther, window->rdoHongKong};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface *region = regions->child(i);
        EXPECT_EQ(region->object(), buttons[i]);
        EXPECT_EQ(region->role(), QAccessible::RadioButton);
        EXPECT_EQ(region->text(QAccessible::Name), buttons[i]->text());
        // Only the first button, rdoChina, is checked at start-up.
        EXPECT_EQ(region->state().checked, i == 0);
        EXPECT_EQ(region->parent(), regions);
    }
    EXPECT_TRUE(regions->rect().contains(iface(window->rdoOther)->rect()));
}

// Reads every text of every node in the window and in the open popup, then asks the hidden address
// list directly. The popup has to be open first so that its nodes are collected in the state a
// user meets.
TEST_F(AccessibilityTest, NoAddressIsReadAnywhere) {
    auto *dropDown = static_cast<zentavi::ChannelDropDown *>(window->cboTvList1);
    dropDown->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropDown->popupShown(); }));
    EXPECT_EQ(iface(dropDown->filterLine())->text(QAccessible::Name), "查找频道");
    EXPECT_EQ(iface(dropDown->matchList())->text(QAccessible::Name), "找到的频道");

    QList<QAccessibleInterface *> all;
    collect(iface(window.get()), all);
    // The popup is a window of its own, so it is collected from its own top.
    collect(iface(dropDown->filterLine()->window()), all);
    int channelNames = 0;
    for (QAccessibleInterface *node : all) {
        for (QAccessible::Text t :
             {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help}) {
            const QString text = node->text(t);
            // Adds 1 for a match and 0 otherwise. CCTV-2 is not the current channel, so it can
            // only come from a list item, whereas CCTV-1 is also the combo box's value. Without
            // the count, a tree that left the items out would pass the address checks with nothing
            // examined.
            channelNames += text == "CCTV-2";
            for (const char *mark : kAddressMarks)
                EXPECT_FALSE(text.contains(QLatin1String(mark))) << text.toStdString();
        }
        EXPECT_NE(node->object(), window->cboTvList2);
    }
    EXPECT_GE(channelNames, 2) << "the lists' items are read, by their names";
    dropDown->hidePopup();

    // Asked for directly (as an event about it would), the address list says nothing.
    for (QObject *part : {static_cast<QObject *>(window->cboTvList2),
                          static_cast<QObject *>(window->cboTvList2->view())}) {
        // The interface must exist and be blank: no children, no texts, no actions, and marked
        // invisible.
        QAccessibleInterface *silent = iface(part);
        ASSERT_NE(silent, nullptr);
        EXPECT_EQ(silent->childCount(), 0);
        EXPECT_TRUE(silent->state().invisible);
        for (QAccessible::Text t :
             {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help})
            EXPECT_TRUE(silent->text(t).isEmpty());
        EXPECT_EQ(silent->actionInterface(), nullptr);
    }
}

// Runs each button's press action and waits for the effect that its click has. Close comes last
// and apart, because its effect is to end an event loop.
TEST_F(AccessibilityTest, PressActionDoesWhatALeftClickDoes) {
    TfrmMain &f = *window;
    player->state = WMPLib_TLB::wmppsPlaying;
    // Each row pairs a shape with a test for its effect: a recorded player call, a visible menu or
    // a minimized window.
    const struct {
        zentavi::SkinShape *shape;
        std::function<bool()> done;
    } buttons[] = {
        {f.shpPlay, [&] { return called("URL=http://127.0.0.1:1/one?token=secret"); }},
        {f.shpStop, [&] { return called("close"); }},
        {f.shpControl, [&] { return f.mnuControl->isVisible(); }},
        {f.shpMinimize, [&] { return f.isMinimized(); }},
    };
    for (const auto &button : buttons) {
        QAccessibleInterface *node = iface(button.shape);
        SCOPED_TRACE(node->text(QAccessible::Name).toStdString());
        // Cleared for each row, so that a call left by an earlier button cannot satisfy this one.
        player->calls.clear();
        ASSERT_NE(node->actionInterface(), nullptr);
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The effect may arrive through the event loop, so it is waited for and not read straight
        // after doAction.
        EXPECT_TRUE(QTest::qWaitFor(button.done));
        // A press must not leave the shape in another colour.
        EXPECT_EQ(button.shape->fillColor(), QColor::fromRgb(zentavi::SkinShape::kSilver));
        // An open popup menu would take the input meant for the next row; hiding it is harmless
        // when it is not open.
        f.mnuControl->hide();
    }

    // Close ends the program's event loop, as its click does.
    QTimer::singleShot(0, window.get(), [&] {
        iface(f.shpClose)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(AccessibilityTest, SkinButtonsListTheKeysThatDoTheSame) {
    // The empty lists matter too: those two buttons must not announce a key.
    const struct {
        zentavi::SkinShape *shape;
        QStringList keys;
    } buttons[] = {
        {window->shpPlay, {"Space", "Media Play"}},
        {window->shpStop, {"Space", "Media Stop"}},
        {window->shpControl, {"Shift+F10", "Menu"}},
        {window->shpMinimize, {}},
        {window->shpClose, {}},
    };
    for (const auto &button : buttons) {
        QAccessibleActionInterface *actions = iface(button.shape)->actionInterface();
        EXPECT_EQ(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
                  button.keys)
            << button.shape->accessibleName().toStdString();
    }
}

// Tries both kinds of popup, the control menu and the channel list.
TEST_F(AccessibilityTest, WindowIsNotActiveWhileItsPopupHasTheKeyboard) {
    // Active, it would be reported activated as the popup takes the keyboard, and a screen reader
    // would leave the popup for the window.
    window->activateWindow();
    // Waits until the window is active, as otherwise the check for inactive below could hold for
    // the wrong reason.
    ASSERT_TRUE(QTest::qWaitFor([&] { return iface(window.get())->state().active; }));
    for (QWidget *popup :
         {static_cast<QWidget *>(window->mnuControl),
          static_cast<zentavi::ChannelDropDown *>(window->cboTvList1)->filterLine()->window()}) {
        popup->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == popup; }));
        EXPECT_FALSE(iface(window.get())->state().active);
        popup->hide();
        // No wait here: the state has to be right as soon as the popup is hidden.
        EXPECT_TRUE(iface(window.get())->state().active);
    }
}

// Toggling must do more than check the button: the list from 1.dat has to replace the first one,
// which leaves BBC as its only entry.
TEST_F(AccessibilityTest, RegionToggleActionChoosesTheRegion) {
    iface(window->rdoOther)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->rdoOther->isChecked(); }));
    EXPECT_EQ(entries(window->cboTvList1), QStringList{"BBC"});
    EXPECT_TRUE(iface(window->rdoOther)->state().checked);
}

} // namespace
