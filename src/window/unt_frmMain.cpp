#include "unt_frmMain.h"

#include "AddressPolicy.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindow>
#include <ctime>
#include <utility>

#include "AccessibleWindow.h"
#include "AddressPolicy.h"
#include "ChannelDropDown.h"
#include "ChannelEntryModel.h"
#include "ChannelListFile.h"
#include "ChineseFonts.h"
#include "ExactWindowMask.h"
#include "GuideBannerText.h"
#include "GuideService.h"
#include "GuideSources.h"
#include "HandlerFailures.h"
#include "IconSet.h"
#include "ProgramLauncher.h"
#include "Region.h"
#include "ScreenReaderNotice.h"
#include "SharpSkin.h"
#include "SkinButton.h"
#include "SkinDrag.h"
#include "SkinShape.h"
#include "TextDecoding.h"
#include "TvKeys.h"
#include "WindowControls.h"
#include "WindowRegion.h"

using WMPLib_TLB::TWindowsMediaPlayer;
using zentavi::OnFailure;
using zentavi::runHandler;

TfrmMain *frmMain = nullptr;

// The skin and icons live in a static library; their resources must be registered by hand.
static void registerResources() {
    Q_INIT_RESOURCE(zentavi);
}

namespace {

QString captionOf(zentavi::Region region) {
    const std::string_view caption = zentavi::regionCaption(region);
    return QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size()));
}

// Names longer than this are cut short for showing; no channel name comes near it.
constexpr qsizetype kMaxShownNameLength = 1000;
// What is on shows for this long when a channel starts or I is pressed.
constexpr int kBannerMs = 5000;
// The guide is fetched this long after the window is shown.
constexpr int kGuideStartDelayMs = 2000;

// The player has no tab stop: none of its parts is reached by Tab, whatever focus they ask for.
void removeTabStops(QWidget *control) {
    QList<QWidget *> parts = control->findChildren<QWidget *>();
    parts.prepend(control);
    for (QWidget *part : parts)
        if (part->focusPolicy() & Qt::TabFocus)
            part->setFocusPolicy(Qt::ClickFocus);
}

// What the player's host clips away (its own strip) is never seen, so it is not read either: a
// second Play button there would be one no one can see.
void hideClippedParts(QWidget *player, const QRect &seen) {
    if (QLayout *layout = player->layout())
        layout->activate(); // the parts' places, before the window is first shown
    for (QWidget *part : player->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!part->isWindow() && !part->geometry().translated(player->pos()).intersects(seen))
            zentavi::hideFromAssistiveTechnology(part);
}

// Nothing is open or under way: Play is what the Space key does now, not Stop.
bool isStopped(int state) {
    return state == WMPLib_TLB::wmppsUndefined || state == WMPLib_TLB::wmppsStopped ||
           state == WMPLib_TLB::wmppsMediaEnded || state == WMPLib_TLB::wmppsReady;
}

void replaceEntries(QComboBox *list, zentavi::ChannelEntries entries) {
    static_cast<zentavi::ChannelEntryModel *>(list->model())->setEntries(std::move(entries));
}

} // namespace

TfrmMain::TfrmMain(std::unique_ptr<TWindowsMediaPlayer> player, zentavi::ListFolders listFolders,
                   QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), WindowsMediaPlayer1(std::move(player)),
      m_listFolders(std::move(listFolders)) {
    if (m_listFolders.program.empty())
        m_listFolders.program =
            QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    registerResources();
    zentavi::installWindowAccessibility();
    if (!frmMain)
        frmMain = this;
    createControls();
    connectHandlers();
    FormCreate();
}

TfrmMain::~TfrmMain() {
    // The player goes after the members its events would reach.
    WindowsMediaPlayer1->OnPlayStateChange = nullptr;
    WindowsMediaPlayer1->OnStatusChange = nullptr;
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::createControls() {
    setWindowTitle(QStringLiteral("Zentavi"));
    QIcon icon;
    for (int size : zentavi::kIconSizes)
        icon.addFile(QStringLiteral(":/zentavi/") + zentavi::iconFileName(size), QSize(size, size));
    setWindowIcon(icon);
    setFixedSize(600, 450);
    setFont(zentavi::defaultWindowFont());
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    // Created in stacking order: later siblings lie above earlier ones.
    imgBackground = new QLabel(this);
    imgBackground->setGeometry(0, 0, 600, 450);
    zentavi::showSharpSkin(imgBackground, QStringLiteral(":/zentavi/skin.png"),
                           QStringLiteral(":/zentavi/skin@2x.png"));
    zentavi::hideFromAssistiveTechnology(imgBackground); // the skin's artwork says nothing

    using zentavi::makeCaption;
    using zentavi::makeShape;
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

    rdoChina =
        zentavi::makeRegionButton(this, captionOf(zentavi::Region::Domestic), {30, 393, 49, 17});
    rdoOther =
        zentavi::makeRegionButton(this, captionOf(zentavi::Region::Foreign), {87, 393, 49, 17});
    rdoHongKong = zentavi::makeRegionButton(this, captionOf(zentavi::Region::HongKongTaiwan),
                                            {144, 393, 49, 17});
    zentavi::groupForAssistiveTechnology({rdoChina, rdoOther, rdoHongKong}, QStringLiteral("地区"));

    // The address list is never shown; Play reads its entries in full.
    cboTvList2 =
        zentavi::makeChannelList(this, {207, 392, 204, 20}, zentavi::ChannelEntryModel::kUnlimited);
    cboTvList2->hide();
    // Its entries are addresses, tokens and all: nothing of it may be read out.
    zentavi::hideFromAssistiveTechnology(cboTvList2);
    cboTvList1 = zentavi::makeChannelList(this, {207, 392, 204, 20}, kMaxShownNameLength, true);
    cboTvList1->setAccessibleName(QStringLiteral("频道"));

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
    QWidget *playerWidget = WindowsMediaPlayer1->widget();
    playerWidget->setParent(m_playerHost);
    playerWidget->setGeometry(QRect(QPoint(0, 0), WMPLib_TLB::kDisplaySize));
    removeTabStops(playerWidget);
    playerWidget->show();
    hideClippedParts(playerWidget, m_playerHost->rect());
    m_tvKeys = new zentavi::TvKeyFilter(playerWidget, this);

    setTabOrder(rdoChina, rdoOther);
    setTabOrder(rdoOther, rdoHongKong);
    setTabOrder(rdoHongKong, cboTvList1);
    setTabOrder(cboTvList1, cboTvList2);
    setTabOrder(cboTvList2, pnlTv);

    createControlMenu();

    m_skinDrag = new zentavi::SkinDrag(imgBackground, this);
    m_playButton = new zentavi::SkinButton(shpPlay, lblPlay, this);
    m_stopButton = new zentavi::SkinButton(shpStop, lblStop, this);
    m_controlButton = new zentavi::SkinButton(shpControl, lblControl, this);
    m_minimizeButton = new zentavi::SkinButton(shpMinimize, lblMinimize, this);
    m_closeButton = new zentavi::SkinButton(shpClose, lblClose, this);
    // What each skin button does, for a screen reader: its caption is a symbol at best.
    shpPlay->setAccessibleName(QStringLiteral("播放"));
    shpStop->setAccessibleName(QStringLiteral("停止"));
    shpControl->setAccessibleName(QStringLiteral("控制菜单"));
    shpMinimize->setAccessibleName(QStringLiteral("最小化"));
    shpClose->setAccessibleName(QStringLiteral("关闭"));
    // The keys that do the same: on the picture (TvKeys), then anywhere (the media keys).
    const auto named = [](const QKeySequence &keys) {
        return keys.toString(QKeySequence::NativeText);
    };
    m_playButton->setKeyBindings({named(Qt::Key_Space), named(Qt::Key_MediaPlay)});
    m_stopButton->setKeyBindings({named(Qt::Key_Space), named(Qt::Key_MediaStop)});
    m_controlButton->setKeyBindings({named(Qt::SHIFT | Qt::Key_F10), named(Qt::Key_Menu)});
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
}

template <typename... Args> auto TfrmMain::reported(void (TfrmMain::*handler)(Args...)) {
    return [this, handler](Args... args) {
        runHandler(OnFailure::Report, [&] { (this->*handler)(args...); });
    };
}

void TfrmMain::connectHandlers() {
    connect(m_skinDrag, &zentavi::SkinDrag::pressed, this,
            reported(&TfrmMain::imgBackgroundMouseDown));
    const struct {
        zentavi::SkinButton *button;
        void (TfrmMain::*down)(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint);
        void (TfrmMain::*up)(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint);
    } skinButtons[] = {
        {m_playButton, &TfrmMain::shpPlayMouseDown, &TfrmMain::shpPlayMouseUp},
        {m_stopButton, &TfrmMain::shpStopMouseDown, &TfrmMain::shpStopMouseUp},
        {m_controlButton, &TfrmMain::shpControlMouseDown, &TfrmMain::shpControlMouseUp},
        {m_minimizeButton, &TfrmMain::shpMinimizeMouseDown, &TfrmMain::shpMinimizeMouseUp},
        {m_closeButton, &TfrmMain::shpCloseMouseDown, &TfrmMain::shpCloseMouseUp},
    };
    for (const auto &skinButton : skinButtons) {
        connect(skinButton.button, &zentavi::SkinButton::pressed, this, reported(skinButton.down));
        connect(skinButton.button, &zentavi::SkinButton::released, this, reported(skinButton.up));
    }

    // A region's handler runs when its button turns checked: by a click, a key or the program.
    const struct {
        QRadioButton *button;
        void (TfrmMain::*click)();
    } regions[] = {{rdoChina, &TfrmMain::rdoChinaClick},
                   {rdoOther, &TfrmMain::rdoOtherClick},
                   {rdoHongKong, &TfrmMain::rdoHongKongClick}};
    for (const auto &region : regions)
        connect(region.button, &QRadioButton::toggled, this,
                [click = reported(region.click)](bool checked) {
                    if (checked)
                        click();
                });
    // activated: the user's picks only, never the program's own index changes.
    connect(cboTvList1, &QComboBox::activated, this, reported(&TfrmMain::cboTvList1Click));
    connect(m_tvKeys, &zentavi::TvKeyFilter::pressed, this,
            reported(&TfrmMain::WindowsMediaPlayer1KeyDown));
    // The keyboard's media keys act wherever the focus is, full screen included.
    const struct {
        Qt::Key key;
        zentavi::SkinButton *button;
    } mediaKeys[] = {{Qt::Key_MediaPlay, m_playButton}, {Qt::Key_MediaStop, m_stopButton}};
    for (const auto &mediaKey : mediaKeys) {
        auto *shortcut = new QShortcut(QKeySequence(mediaKey.key), this);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, mediaKey.button, &zentavi::SkinButton::click);
    }
    WindowsMediaPlayer1->OnPlayStateChange =
        reported(&TfrmMain::WindowsMediaPlayer1PlayStateChange);
    WindowsMediaPlayer1->OnStatusChange = reported(&TfrmMain::WindowsMediaPlayer1StatusChange);

    connect(mnuTopWindow, &QAction::triggered, this,
            [this, click = reported(&TfrmMain::mnuTopWindowClick)] {
                // Qt has already flipped the check mark; the handler reads the state before the
                // click.
                {
                    const QSignalBlocker blocker(mnuTopWindow);
                    mnuTopWindow->setChecked(!mnuTopWindow->isChecked());
                }
                click();
            });
    connect(mnuFullScreen, &QAction::triggered, this, reported(&TfrmMain::mnuFullScreenClick));
    connect(mnuVolume, &QAction::triggered, this, reported(&TfrmMain::mnuVolumeClick));
    connect(mnuExit, &QAction::triggered, this, reported(&TfrmMain::mnuExitClick));
}

void TfrmMain::FormCreate() {
    FStarting = true;
    setMask(zentavi::roundRectRegion(2, 3, 599, 449, 43, 43));
    zentavi::keepMaskExact(this);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
    rdoChina->setChecked(true); // loads the domestic list now
}

void TfrmMain::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        runHandler(OnFailure::Report, [this] { FormShow(); });
}

void TfrmMain::FormShow() {
    if (FStarting)
        FStarting = false;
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

void TfrmMain::imgBackgroundMouseDown(QObject *, Qt::MouseButton button, Qt::KeyboardModifiers,
                                      QPoint) {
    m_skinDrag->start(button);
}

// A press only shows in its button's look (grey); no button acts on it.
void TfrmMain::shpPlayMouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {}
void TfrmMain::shpStopMouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {}
void TfrmMain::shpControlMouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {}
void TfrmMain::shpMinimizeMouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {}
void TfrmMain::shpCloseMouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {}

void TfrmMain::shpPlayMouseUp(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
    // Paints the button's released look before the player is asked to open anything.
    QCoreApplication::processEvents();
    {
        // What the player passes through here (closed, connecting) is not news: a channel change
        // is heard as the new channel starting.
        const QScopedValueRollback hold(m_holdAnnouncements, true);
        // Playback failures are the player's to show; the button stays quiet.
        runHandler(OnFailure::Drop, [this] {
            const auto *addresses =
                static_cast<const zentavi::ChannelEntryModel *>(cboTvList2->model());
            std::string_view address =
                zentavi::trimBlanks(addresses->entry(cboTvList2->currentIndex()));
            // A line longer than any address is refused by the player; converting only what shows
            // that keeps a freak line of megabytes from holding the window.
            address = address.substr(0, zentavi::kMaxAddressLineBytes + 1);
            if (WindowsMediaPlayer1->playState() != WMPLib_TLB::wmppsStopped)
                WindowsMediaPlayer1->close();
            const QString title = cboTvList1->currentText().trimmed();
            m_announcer.opening(title);
            WindowsMediaPlayer1->setNextMediaTitle(title);
            WindowsMediaPlayer1->setURL(
                QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())));
            showGuideBanner();
        });
    }
    if (std::exchange(m_heldAnnouncement, false))
        announcePlayback();
}

void TfrmMain::shpStopMouseUp(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
    // Paints the button's released look before the player closes its stream.
    QCoreApplication::processEvents();
    runHandler(OnFailure::Drop, [this] {
        if (WindowsMediaPlayer1->playState() != WMPLib_TLB::wmppsStopped)
            WindowsMediaPlayer1->close();
    });
}

void TfrmMain::shpControlMouseUp(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
    mnuControl->popup(QCursor::pos());
}

void TfrmMain::shpMinimizeMouseUp(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
    // Paints the button's released look before the window goes away.
    QCoreApplication::processEvents();
    showMinimized();
}

void TfrmMain::shpCloseMouseUp(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
    // Paints the button's released look before the program ends.
    QCoreApplication::processEvents();
    QCoreApplication::exit(0);
}

void TfrmMain::mnuTopWindowClick() {
    // Repaints what the closed menu covered before the window is restacked.
    QCoreApplication::processEvents();
    const bool toTop = !mnuTopWindow->isChecked();
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, toTop);
    // Changing the widget's flags would re-create the native window; change the state in place.
    overrideWindowFlags(flags);
    if (QWindow *window = windowHandle())
        window->setFlags(flags);
    if (!isVisible())
        show();
    mnuTopWindow->setChecked(toTop);
}

void TfrmMain::mnuFullScreenClick() {
    // Repaints what the closed menu covered before the picture leaves for the full screen.
    QCoreApplication::processEvents();
    WindowsMediaPlayer1->setFullScreen(true);
}

void TfrmMain::mnuVolumeClick() {
    // Repaints what the closed menu covered before another program starts.
    QCoreApplication::processEvents();
    // The confined player starts nothing itself: its helper, forked before confinement, does.
    // Detached: no zombie, no waiting; if it cannot be started the user sees nothing.
    if (!zentavi::confinement::launchThroughLauncher(volumeControlProgram().toStdString()))
        QProcess::startDetached(volumeControlProgram(), {});
}

void TfrmMain::mnuExitClick() {
    // Repaints what the closed menu covered before the program ends.
    QCoreApplication::processEvents();
    QCoreApplication::exit(0);
}

void TfrmMain::rdoChinaClick() {
    regionChosen(zentavi::Region::Domestic);
}

void TfrmMain::rdoOtherClick() {
    regionChosen(zentavi::Region::Foreign);
}

void TfrmMain::rdoHongKongClick() {
    regionChosen(zentavi::Region::HongKongTaiwan);
}

void TfrmMain::regionChosen(zentavi::Region region) {
    if (!FStarting)
        WindowsMediaPlayer1->takeFocus();
    LoadTvList(m_listFolders.listFile(region));
}

void TfrmMain::LoadTvList(const std::string &fileName) {
    // A list that fails to load leaves no message; the lists keep what was read.
    runHandler(OnFailure::Drop, [&] {
        zentavi::ChannelList channels = zentavi::loadChannelList(fileName);
        if (channels.status == zentavi::ChannelReadStatus::CannotOpen)
            return;
        replaceEntries(cboTvList1, std::move(channels.names));
        replaceEntries(cboTvList2, std::move(channels.addresses));
        if (channels.status != zentavi::ChannelReadStatus::Complete) {
            cboTvList1->setCurrentIndex(-1);
            cboTvList2->setCurrentIndex(-1);
            return;
        }
        cboTvList1->setCurrentIndex(cboTvList1->count() > 0 ? 0 : -1);
        cboTvList2->setCurrentIndex(cboTvList2->count() > 0 ? 0 : -1);
    });
}

void TfrmMain::cboTvList1Click() {
    if (!FStarting)
        WindowsMediaPlayer1->takeFocus();
    cboTvList2->setCurrentIndex(cboTvList1->currentIndex());
}

void TfrmMain::WindowsMediaPlayer1KeyDown(zentavi::TvKey key) {
    const int count = cboTvList1->count();
    switch (key) {
    case zentavi::TvKey::PreviousChannel:
    case zentavi::TvKey::NextChannel: {
        if (count == 0)
            return;
        const int step = key == zentavi::TvKey::NextChannel ? 1 : -1;
        const int current = cboTvList1->currentIndex();
        const int next =
            current < 0 ? (step > 0 ? 0 : count - 1) : (current + step + count) % count;
        // As a pick of that name would: both lists on it, then the Play button's own action.
        cboTvList1->setCurrentIndex(next);
        cboTvList1Click();
        shpPlayMouseUp(this, Qt::LeftButton, Qt::NoModifier, QPoint());
        break;
    }
    case zentavi::TvKey::Play:
        if (count > 0)
            shpPlayMouseUp(this, Qt::LeftButton, Qt::NoModifier, QPoint());
        break;
    case zentavi::TvKey::PlayOrStop:
        // The buttons' own actions, so their handlers run as for a click.
        (isStopped(WindowsMediaPlayer1->playState()) ? m_playButton : m_stopButton)->click();
        break;
    case zentavi::TvKey::FullScreen:
        mnuFullScreenClick();
        break;
    case zentavi::TvKey::ControlMenu:
        showControlMenuAtPicture();
        break;
    case zentavi::TvKey::ProgrammeInfo:
        showGuideBanner();
        break;
    case zentavi::TvKey::None:
        break;
    }
}

void TfrmMain::WindowsMediaPlayer1PlayStateChange(int) {
    announcePlaybackUnlessHeld();
}

void TfrmMain::WindowsMediaPlayer1StatusChange() {
    announcePlaybackUnlessHeld();
}

void TfrmMain::announcePlaybackUnlessHeld() {
    if (m_holdAnnouncements)
        m_heldAnnouncement = true;
    else
        announcePlayback();
}

void TfrmMain::setGuide(zentavi::GuideService *guide) {
    m_guide = guide;
    m_bannerTimer = new QTimer(this);
    m_bannerTimer->setSingleShot(true);
    connect(m_bannerTimer, &QTimer::timeout, this, [this] { WindowsMediaPlayer1->setBanner({}); });
    auto *channels = qobject_cast<zentavi::ChannelDropDown *>(cboTvList1);
    if (channels) {
        channels->setProgrammeLookup([this](std::string_view name) {
            const auto on = m_guide->nowNext(name, std::time(nullptr)).now;
            return on ? QString::fromUtf8(on->title.data(),
                                          static_cast<qsizetype>(on->title.size()))
                      : QString();
        });
        connect(guide, &zentavi::GuideService::guideChanged, channels,
                &zentavi::ChannelDropDown::programmesChanged);
    }
    // The guide's lists: the three the region buttons load, from where they load them.
    zentavi::GuideSetup setup;
    setup.guideFile = m_listFolders.file(zentavi::guide::kGuideFileName);
    setup.idsFile = m_listFolders.file(zentavi::guide::kGuideIdsFileName);
    for (const zentavi::Region region :
         {zentavi::Region::Domestic, zentavi::Region::Foreign, zentavi::Region::HongKongTaiwan})
        setup.listFiles.push_back(m_listFolders.listFile(region));
    // Never before the window is up: start-up does not wait for, or share time with, the guide.
    QTimer::singleShot(kGuideStartDelayMs, guide,
                       [guide, setup = std::move(setup)] { guide->start(setup); });
}

void TfrmMain::showGuideBanner() {
    if (!m_guide || !m_bannerTimer || cboTvList1->currentIndex() < 0)
        return;
    const QByteArray name = cboTvList1->currentText().trimmed().toUtf8();
    const std::int64_t now = std::time(nullptr);
    const std::string text = zentavi::guide::guideBannerText(
        std::string_view(name.constData(), static_cast<std::size_t>(name.size())),
        m_guide->nowNext(std::string_view(name.constData(), static_cast<std::size_t>(name.size())),
                         now),
        now);
    if (text.empty())
        return;
    WindowsMediaPlayer1->setBanner(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    m_bannerTimer->start(kBannerMs);
}

void TfrmMain::showControlMenuAtPicture() {
    // The picture has the focus, in the window or full screen.
    const QWidget *picture = QApplication::focusWidget();
    if (!picture)
        picture = WindowsMediaPlayer1->widget();
    mnuControl->popup(picture->mapToGlobal(QPoint(0, 0)));
    // Opened by a key, the menu starts on an item: a screen reader reads it, Enter takes it.
    mnuControl->setActiveAction(mnuTopWindow);
}

void TfrmMain::announcePlayback() {
    // A player failing to answer leaves nothing to tell.
    runHandler(OnFailure::Drop, [this] {
        announce(m_announcer.announcementFor(WindowsMediaPlayer1->playState(),
                                             WindowsMediaPlayer1->status()));
    });
}

void TfrmMain::announce(const QString &text) {
    if (text.isEmpty())
        return;
    if (!m_notice)
        m_notice = new zentavi::ScreenReaderNotice(this);
    m_notice->say(text);
}
