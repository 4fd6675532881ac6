/*
 * Builds a fixed-size, frameless, skinned window around a media player widget and handles its
 * buttons, menu and channel lists. The skin's controls are plain labels and shapes, so
 * eventFilter() looks up each one's handlers in m_mouseRoutes and calls them on press and release.
 * Choosing a region loads a file into two parallel lists, names in cboTvList1 and addresses in
 * cboTvList2, and Play uses the current row of both; the two indexes must therefore move together.
 * FStarting stays true from construction until the first show, which keeps the early list load
 * from moving the focus to the player.
 */
#include "unt_frmMain.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QWindow>

#include "ChannelEntryModel.h"
#include "ChannelListFile.h"
#include "ChineseFonts.h"
#include "SkinShape.h"
#include "TextDecoding.h"
#include "WindowRegion.h"

using WMPLib_TLB::TWindowsMediaPlayer;
using zentavi::SkinShape;

TfrmMain *frmMain = nullptr;

// The skin and icons live in a static library; their resources must be registered by hand.
static void registerResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function stays outside the
    // anonymous one below.
    Q_INIT_RESOURCE(zentavi);
}

namespace {

constexpr int kListItemHeight = 12;
// Names longer than this are cut short for showing; no channel name comes near it.
constexpr qsizetype kMaxShownNameLength = 1000;

// Drop-down rows of a fixed height, as the lists were laid out.
class FixedHeightItemDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // Only the height is fixed; the width still comes from the base class and so follows the
        // entry's text and font.
        return {QStyledItemDelegate::sizeHint(option, index).width(), kListItemHeight};
    }
};

QLabel *makeCaption(QWidget *parent, const QString &text, const QRect &geometry) {
    auto *label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setFont(zentavi::songtiFont(true));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->setAutoFillBackground(false); // the shape shows through
    return label;
}

SkinShape *makeShape(QWidget *parent, const QRect &geometry) {
    auto *shape = new SkinShape(parent);
    shape->setGeometry(geometry);
    return shape;
}

QRadioButton *makeRegionButton(QWidget *parent, const QString &text, const QRect &geometry) {
    auto *button = new QRadioButton(text, parent);
    button->setGeometry(geometry);
    button->setFont(zentavi::songtiFont(true));
    QPalette palette = button->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Button, Qt::white);
    button->setPalette(palette);
    button->setAutoFillBackground(true);
    return button;
}

QComboBox *makeChannelList(QWidget *parent, const QRect &geometry, qsizetype maxShownLength) {
    auto *list = new QComboBox(parent);
    list->setGeometry(geometry);
    list->setFont(zentavi::songtiFont(false));
    list->setEditable(false);
    // Sizing to the contents would walk every entry of a long list.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto *view = new QListView(list);
    // The view may measure one row and reuse the result for the rest, which holds because the
    // delegate gives every row the same height. Without it a long list would be measured row by
    // row.
    view->setUniformItemSizes(true);
    list->setView(view);
    list->setItemDelegate(new FixedHeightItemDelegate(list));
    list->setModel(new zentavi::ChannelEntryModel(maxShownLength, list));
    return list;
}

void replaceEntries(QComboBox *list, zentavi::ChannelEntries entries) {
    // The cast is unchecked: it is valid only for lists built by makeChannelList(), which installs
    // this model type.
    static_cast<zentavi::ChannelEntryModel *>(list->model())->setEntries(std::move(entries));
}

} // namespace

TfrmMain::TfrmMain(TWindowsMediaPlayer *player, const QString &baseDir, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), WindowsMediaPlayer1(player),
      m_baseDir(baseDir.isEmpty() ? QCoreApplication::applicationDirPath() : baseDir) {
    // Has to come before createControls(), which loads the icon and the skin from ":/zentavi/";
    // unregistered resources would give empty pixmaps.
    registerResources();
    // The global refers to the first form created; a later one leaves it alone, and the destructor
    // clears it only if it still points to the form being destroyed.
    if (!frmMain)
        frmMain = this;
    FStarting = true;
    createControls();
    FormCreate();
}

TfrmMain::~TfrmMain() {
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::createControls() {
    setWindowTitle(QStringLiteral("Zentavi"));
    {
        QIcon icon;
        for (int size : {16, 24, 32, 48, 64, 72, 96, 128})
            icon.addFile(QStringLiteral(":/zentavi/icon-%1.png").arg(size), QSize(size, size));
        setWindowIcon(icon);
    }
    setFixedSize(600, 450);
    setFont(zentavi::defaultWindowFont());
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    // Created in stacking order: later siblings lie above earlier ones.
    imgBackground = new QLabel(this);
    imgBackground->setGeometry(0, 0, 600, 450);
    imgBackground->setPixmap(QPixmap(QStringLiteral(":/zentavi/skin.png")));

    // Each shape is created before its caption, so the caption lies on top and takes the clicks
    // that land on it. That is why shape and caption are both routed to the same handlers further
    // down, and why both get the tooltip.
    shpPlay = makeShape(this, {426, 390, 57, 24});
    shpStop = makeShape(this, {488, 390, 57, 24});
    shpControl = makeShape(this, {550, 390, 19, 24});
    lblPlay = makeCaption(this, QStringLiteral("播放"), {441, 395, 26, 12});
    lblStop = makeCaption(this, QStringLiteral("停止"), {503, 395, 26, 12});
    lblControl = makeCaption(this, QStringLiteral("↓"), {553, 395, 13, 12});
    shpMinimize = makeShape(this, {525, 17, 17, 16});
    shpClose = makeShape(this, {548, 17, 17, 16});
    lblMinimize = makeCaption(this, QStringLiteral("＿"), {527, 17, 13, 12});
    lblClose = makeCaption(this, QStringLiteral("×"), {550, 19, 13, 12});
    for (QWidget *w : {static_cast<QWidget *>(shpMinimize), static_cast<QWidget *>(lblMinimize)})
        w->setToolTip(QStringLiteral("最小化"));
    for (QWidget *w : {static_cast<QWidget *>(shpClose), static_cast<QWidget *>(lblClose)})
        w->setToolTip(QStringLiteral("关闭"));

    rdoChina = makeRegionButton(this, QStringLiteral("国内"), {30, 393, 49, 17});
    rdoOther = makeRegionButton(this, QStringLiteral("国外"), {87, 393, 49, 17});
    rdoHongKong = makeRegionButton(this, QStringLiteral("港台"), {144, 393, 49, 17});

    // The address list is never shown; Play reads its entries in full.
    cboTvList2 = makeChannelList(this, {207, 392, 204, 20}, zentavi::ChannelEntryModel::kUnlimited);
    cboTvList2->hide();
    cboTvList1 = makeChannelList(this, {207, 392, 204, 20}, kMaxShownNameLength);

    pnlTv = new QFrame(this);
    pnlTv->setGeometry(32, 62, 538, 314);
    pnlTv->setFrameStyle(QFrame::WinPanel | QFrame::Sunken); // a 2-px sunken edge
    pnlTv->setPalette(black);
    pnlTv->setAutoFillBackground(true);
    // The player is taller than the panel's client area; this host clips its lowest strip
    // without painting over the panel's edge.
    m_playerHost = new QWidget(pnlTv);
    m_playerHost->setGeometry(pnlTv->contentsRect());
    m_playerHost->setPalette(black);
    m_playerHost->setAutoFillBackground(true);
    if (WindowsMediaPlayer1) {
        QWidget *playerWidget = WindowsMediaPlayer1->widget();
        playerWidget->setParent(m_playerHost);
        // The 2-px frame leaves 538 - 4 = 534 by 314 - 4 = 310 pixels inside the panel. The player
        // fills the width exactly, and the lowest 355 - 310 = 45 pixels of it fall outside the
        // host and are clipped.
        playerWidget->setGeometry(0, 0, 534, 355);
        // Takes the player out of the Tab chain while still letting a click focus it.
        if (playerWidget->focusPolicy() & Qt::TabFocus)
            playerWidget->setFocusPolicy(Qt::ClickFocus);
        // setParent() hides a widget, so it has to be shown again explicitly.
        playerWidget->show();
    }

    setTabOrder(rdoChina, rdoOther);
    setTabOrder(rdoOther, rdoHongKong);
    setTabOrder(rdoHongKong, cboTvList1);
    setTabOrder(cboTvList1, cboTvList2);
    setTabOrder(cboTvList2, pnlTv);

    createControlMenu();

    // The background needs no release handler: eventFilter() itself ends a move by hand.
    routeMouse(imgBackground, &TfrmMain::imgBackgroundMouseDown, nullptr);
    routeMouse(shpPlay, &TfrmMain::shpPlayMouseDown, &TfrmMain::shpPlayMouseUp);
    routeMouse(lblPlay, &TfrmMain::shpPlayMouseDown, &TfrmMain::shpPlayMouseUp);
    routeMouse(shpStop, &TfrmMain::shpStopMouseDown, &TfrmMain::shpStopMouseUp);
    routeMouse(lblStop, &TfrmMain::shpStopMouseDown, &TfrmMain::shpStopMouseUp);
    routeMouse(shpControl, &TfrmMain::shpControlMouseDown, &TfrmMain::shpControlMouseUp);
    routeMouse(lblControl, &TfrmMain::shpControlMouseDown, &TfrmMain::shpControlMouseUp);
    routeMouse(shpMinimize, &TfrmMain::shpMinimizeMouseDown, &TfrmMain::shpMinimizeMouseUp);
    routeMouse(lblMinimize, &TfrmMain::shpMinimizeMouseDown, &TfrmMain::shpMinimizeMouseUp);
    routeMouse(shpClose, &TfrmMain::shpCloseMouseDown, &TfrmMain::shpCloseMouseUp);
    routeMouse(lblClose, &TfrmMain::shpCloseMouseDown, &TfrmMain::shpCloseMouseUp);

    // Changing region toggles two buttons, the one switched off and the one switched on. Reacting
    // only to the latter loads one list per change, and setChecked() from code triggers it just as
    // a click does.
    connect(rdoChina, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rdoChinaClick();
    });
    connect(rdoOther, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rdoOtherClick();
    });
    connect(rdoHongKong, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rdoHongKongClick();
    });
    // activated: the user's picks only, never the program's own index changes.
    connect(cboTvList1, &QComboBox::activated, this, &TfrmMain::cboTvList1Click);
}

void TfrmMain::createControlMenu() {
    mnuControl = new QMenu(this);
    mnuControl->setFont(zentavi::songtiFont(false));
    mnuTopWindow = mnuControl->addAction(QStringLiteral("窗口最前(&T)"));
    mnuTopWindow->setCheckable(true);
    mnuSeparator1 = mnuControl->addSeparator();
    mnuFullScreen = mnuControl->addAction(QStringLiteral("全屏播放(&F)"));
    mnuVolume = mnuControl->addAction(QStringLiteral("调节音量(&V)"));
    mnuSeparator2 = mnuControl->addSeparator();
    mnuExit = mnuControl->addAction(QStringLiteral("退出(&X)"));

    connect(mnuTopWindow, &QAction::triggered, this, [this] {
        // Qt has already flipped the check mark; the handler reads the state before the click.
        {
            const QSignalBlocker blocker(mnuTopWindow);
            mnuTopWindow->setChecked(!mnuTopWindow->isChecked());
        }
        mnuTopWindowClick();
    });
    connect(mnuFullScreen, &QAction::triggered, this, &TfrmMain::mnuFullScreenClick);
    connect(mnuVolume, &QAction::triggered, this, &TfrmMain::mnuVolumeClick);
    connect(mnuExit, &QAction::triggered, this, &TfrmMain::mnuExitClick);
}

void TfrmMain::routeMouse(QObject *control, MouseHandler down, MouseHandler up) {
    // Routes are keyed by the control, so routing the same one again replaces its handlers. A null
    // handler means that the event is swallowed without any action.
    m_mouseRoutes.insert(control, MouseRoute{down, up});
    control->installEventFilter(this);
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event) {
    const auto route = m_mouseRoutes.constFind(watched);
    if (route == m_mouseRoutes.constEnd())
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: { // a double click's second press is still a press
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (route->down)
            (this->*route->down)(watched, mouse->button(), mouse->modifiers(),
                                 mouse->position().toPoint());
        // Returning true ends the event here: the control does not see it, and it does not travel
        // on to the parent window.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // buttons() holds what is still pressed after this release, so with two buttons down the
        // move goes on until the second one is let go.
        if (watched == imgBackground && m_movingByHand && mouse->buttons() == Qt::NoButton)
            m_movingByHand = false;
        if (route->up)
            (this->*route->up)(watched, mouse->button(), mouse->modifiers(),
                               mouse->position().toPoint());
        return true;
    }
    case QEvent::MouseMove:
        if (watched == imgBackground && m_movingByHand) {
            // Keeps the grabbed point under the pointer. If the window was at (400, 250) and was
            // pressed at (500, 300), the offset is (100, 50); a pointer at (520, 310) then puts
            // the window at (420, 260).
            move(QCursor::pos() - m_moveOffset);
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::FormCreate() {
    FStarting = true;
    // Pixels outside the mask are not drawn and take no mouse input, which gives the frameless
    // window its rounded outline.
    setMask(zentavi::roundRectRegion(2, 3, 599, 449, 43, 43));
    // Centres the window on the primary screen. On a 1920 by 1080 screen at the origin, center()
    // is (959, 539), and taking off (300, 225) puts the top left corner at (659, 314). Without a
    // screen the position is left as it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
    // This works through the toggled signal, so createControls() must already have connected it,
    // and m_baseDir must be set. FStarting is still true here, so the load does not touch the
    // focus.
    rdoChina->setChecked(true); // loads the domestic list now
}

void TfrmMain::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; those must not take the focus or raise the window again.
    if (!event->spontaneous())
        FormShow();
}

void TfrmMain::FormShow() {
    if (FStarting)
        FStarting = false;
    if (WindowsMediaPlayer1)
        WindowsMediaPlayer1->takeFocus();
    // Raised and activated from the event loop, once the show has reached the window system:
    // done inside the show, Qt kept a stale window position and the window manager's first
    // move of the window jumped by that much.
    QMetaObject::invokeMethod(
        this,
        [this] {
            raise();
            activateWindow();
        },
        Qt::QueuedConnection);
}

void TfrmMain::imgBackgroundMouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
    // Let the window manager move the window as if its title bar were dragged; without one,
    // follow the pointer by hand until the button is released.
    if (QWindow *window = windowHandle(); window && window->startSystemMove())
        return;
    // Reached when there is no native window yet or the platform cannot start a system move. From
    // here on the MouseMove case in eventFilter() drags the window, using the offset stored below.
    m_movingByHand = true;
    m_moveOffset = QCursor::pos() - pos();
}

void TfrmMain::skinButtonDown(SkinShape *shape, Qt::MouseButton button) {
    if (button == Qt::LeftButton)
        shape->setFillColor(QColor::fromRgb(SkinShape::kGrey));
}

bool TfrmMain::skinButtonUp(SkinShape *shape, Qt::MouseButton button) {
    // The false result makes the release handlers return early, so a right or middle click neither
    // recolours the button nor triggers its action.
    if (button != Qt::LeftButton)
        return false;
    shape->setFillColor(QColor::fromRgb(SkinShape::kSilver));
    return true;
}

void TfrmMain::shpPlayMouseDown(QObject *, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
    skinButtonDown(shpPlay, button);
}

void TfrmMain::shpStopMouseDown(QObject *, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
    skinButtonDown(shpStop, button);
}

void TfrmMain::shpControlMouseDown(QObject *, Qt::MouseButton button, Qt::KeyboardModifiers,
                                   QPoint) {
    skinButtonDown(shpControl, button);
}

void TfrmMain::shpMinimizeMouseDown(QObject *, Qt::MouseButton button, Qt::KeyboardModifiers,
                                    QPoint) {
    skinButtonDown(shpMinimize, button);
}

void TfrmMain::shpCloseMouseDown(QObject *, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
    skinButtonDown(shpClose, button);
}

void TfrmMain::shpPlayMouseUp(QObject *, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
    if (!skinButtonUp(shpPlay, button))
        return;
    // Runs the pending events first, so the button is drawn in its released colour before the
    // player is put to work. The selection is read only afterwards and so includes any change
    // those events made.
    QCoreApplication::processEvents();
    try {
        // The address below is a view into these bytes, so this array has to live until setURL()
        // has been given its own string. The text comes from the hidden list because the visible
        // one may hold shortened names.
        const QByteArray selected = cboTvList2->currentText().toUtf8();
        const std::string_view address =
            zentavi::trimBlanks(std::string_view(selected.constData(), selected.size()));
        // Whatever is not stopped, including paused or still opening media, is closed before the
        // new address is set.
        if (WindowsMediaPlayer1->playState() != WMPLib_TLB::wmppsStopped)
            WindowsMediaPlayer1->close();
        // Set before the URL, since it names the medium that is opened next.
        WindowsMediaPlayer1->setNextMediaTitle(cboTvList1->currentText().trimmed());
        WindowsMediaPlayer1->setURL(
            QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())));
    } catch (...) {
        // Playback failures are the player's to show; the button stays quiet.
    }
}

void TfrmMain::shpStopMouseUp(QObject *, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
    if (!skinButtonUp(shpStop, button))
        return;
    QCoreApplication::processEvents();
    try {
        if (WindowsMediaPlayer1->playState() != WMPLib_TLB::wmppsStopped)
            WindowsMediaPlayer1->close();
    } catch (...) {
    }
}

void TfrmMain::shpControlMouseUp(QObject *, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
    if (!skinButtonUp(shpControl, button))
        return;
    // popup() returns at once, so this handler ends while the menu is still open; the choice
    // arrives later through the actions' triggered signals.
    mnuControl->popup(QCursor::pos());
}

void TfrmMain::shpMinimizeMouseUp(QObject *, Qt::MouseButton button, Qt::KeyboardModifiers,
                                  QPoint) {
    if (!skinButtonUp(shpMinimize, button))
        return;
    QCoreApplication::processEvents();
    showMinimized();
}

void TfrmMain::shpCloseMouseUp(QObject *, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint) {
    if (!skinButtonUp(shpClose, button))
        return;
    QCoreApplication::processEvents();
    // Asks the event loop to return with code 0 instead of closing the window, so the program's
    // end does not depend on which windows are open.
    QCoreApplication::exit(0);
}

void TfrmMain::mnuTopWindowClick() {
    QCoreApplication::processEvents();
    // The check mark still shows the state before the click. For an unticked item Qt ticks it, the
    // lambda in createControlMenu() unticks it again, and this reads false, so toTop becomes true;
    // the tick is set again at the end.
    const bool toTop = !mnuTopWindow->isChecked();
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, toTop);
    // Changing the widget's flags would re-create the native window; change the state in place.
    overrideWindowFlags(flags);
    // overrideWindowFlags() only updates what the widget records, so the native window has to be
    // told separately. Before the first show there may be none, and the recorded flags are then
    // used when it is created.
    if (QWindow *window = windowHandle())
        window->setFlags(flags);
    if (!isVisible())
        show();
    mnuTopWindow->setChecked(toTop);
}

void TfrmMain::mnuFullScreenClick() {
    QCoreApplication::processEvents();
    WindowsMediaPlayer1->setFullScreen(true);
}

void TfrmMain::mnuVolumeClick() {
    QCoreApplication::processEvents();
    // Detached: no zombie, no waiting; if it cannot be started the user sees nothing.
    QProcess::startDetached(volumeControlProgram(), {});
}

void TfrmMain::mnuExitClick() {
    QCoreApplication::processEvents();
    QCoreApplication::exit(0);
}

void TfrmMain::rdoChinaClick() {
    regionChosen("Database/0.dat");
}

void TfrmMain::rdoOtherClick() {
    regionChosen("Database/1.dat");
}

void TfrmMain::rdoHongKongClick() {
    regionChosen("Database/2.dat");
}

void TfrmMain::regionChosen(const char *fileName) {
    // During startup the window is not on screen yet, and FormShow() gives the player the focus
    // later.
    if (!FStarting && WindowsMediaPlayer1)
        WindowsMediaPlayer1->takeFocus();
    LoadTvList(m_baseDir + QLatin1Char('/') + QLatin1String(fileName));
}

void TfrmMain::LoadTvList(const QString &fileName) {
    try {
        // encodeName() turns the path into the byte form the file system uses, so directories with
        // non-ASCII names can be opened.
        zentavi::ChannelList channels =
            zentavi::loadChannelList(QFile::encodeName(fileName).toStdString());
        // Leaves before anything is replaced: the lists keep the previous region's channels
        // although the radio button has already moved.
        if (channels.status == zentavi::ChannelReadStatus::CannotOpen)
            return;
        // Row i of the names belongs to row i of the addresses, so both lists are always replaced
        // from the same read.
        replaceEntries(cboTvList1, std::move(channels.names));
        replaceEntries(cboTvList2, std::move(channels.addresses));
        // After an incomplete read the entries that were obtained stay available, but none is
        // preselected; currentText() is empty until the user picks one.
        if (channels.status != zentavi::ChannelReadStatus::Complete) {
            cboTvList1->setCurrentIndex(-1);
            cboTvList2->setCurrentIndex(-1);
            return;
        }
        // Both indexes are set here because a change made by code does not emit activated, so
        // cboTvList1Click() will not bring the address list into step. An empty list gets -1,
        // meaning no selection.
        cboTvList1->setCurrentIndex(cboTvList1->count() > 0 ? 0 : -1);
        cboTvList2->setCurrentIndex(cboTvList2->count() > 0 ? 0 : -1);
    } catch (...) {
        // A list that fails to load leaves no message; the lists keep what was read.
    }
}

void TfrmMain::cboTvList1Click() {
    if (!FStarting && WindowsMediaPlayer1)
        WindowsMediaPlayer1->takeFocus();
    // Pairs name and address by position, not by text, so two channels with the same name still
    // lead to their own addresses: picking row 7 selects address row 7.
    cboTvList2->setCurrentIndex(cboTvList1->currentIndex());
}
