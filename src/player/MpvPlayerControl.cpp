/*
 * Joins a playback object, a picture widget and a transport strip into one player control.
 * Commands from the window, the menu and the strip go down to MpvPlayback. Frames come back
 * straight to the picture widget, while state changes pass through onStateChanged, which refreshes
 * the actions, notice, caption and screen saver before it tells the listeners. The picture widget
 * moves between the control's layout and a separate full-screen window, and a non-null
 * m_fullScreenWindow is what marks full screen.
 */
#include "MpvPlayerControl.h"

#include "DecoderSupply.h"
#include "FullScreenVideoWindow.h"
#include "MpvPlayback.h"
#include "MpvVideoWidget.h"
#include "PictureAccessibility.h"
#include "PlayStateText.h"
#include "PlayerUnavailableError.h"
#include "ScreenSaverInhibitor.h"
#include "TransportStrip.h"
#include "WindowPlayState.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

namespace zentavi {

namespace {

// Proves OpenGL by using it: a throwaway context is created and made current on an off-screen
// surface. The application check comes first because Qt's surface and context need a running
// application's platform plugin.
void requireOpenGL() {
    if (!QGuiApplication::instance())
        throw PlayerUnavailableError("the player needs a running QApplication");
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create())
        throw PlayerUnavailableError("OpenGL is not available: no OpenGL context can be created");
    if (!context.makeCurrent(&surface))
        throw PlayerUnavailableError("OpenGL is not available: an OpenGL context cannot be used");
    context.doneCurrent();
}

// Decides what the play/pause action does next: in these states it pauses, otherwise it plays.
// Opening counts, so an attempt to connect can be paused too.
bool isMoving(PlaybackState state) {
    return state == PlaybackState::Playing || state == PlaybackState::Buffering ||
           state == PlaybackState::Opening;
}

// Someone is watching: a picture plays, or one that played waits for its stream.
bool keepsScreenAwake(PlaybackState state) {
    // Unlike isMoving, this leaves Opening out and takes Reconnecting in.
    return state == PlaybackState::Playing || state == PlaybackState::Buffering ||
           state == PlaybackState::Reconnecting;
}

// The largest frame a decoder draws: the largest screen, but never beyond 4K (the GPU enlarges).
QSize largestFrame() {
    QSize largest(1920, 1080);
    for (const QScreen *screen : QGuiApplication::screens()) {
        // Screen geometry is in window units: 1280x720 at a ratio of 2 counts as 2560x1440.
        const QSize device = screen->geometry().size() * screen->devicePixelRatio();
        // Width and height grow separately, so screens of 2560x1440 and 1080x1920 give 2560x1920,
        // a size that neither of them has.
        largest = largest.expandedTo(device);
    }
    return largest.boundedTo(QSize(3840, 2160));
}

} // namespace

std::unique_ptr<MpvPlayerControl> MpvPlayerControl::create(QWidget *parent) {
    requireOpenGL();
    const int forkServer = programForkServer();
    if (forkServer < 0)
        throw PlayerUnavailableError("no decoder process can be started");
    std::unique_ptr<MpvPlayback> playback;
    try {
        playback = std::make_unique<MpvPlayback>(forkServer, largestFrame());
    } catch (const std::exception &error) {
        // Rethrown as the type requireOpenGL uses, so a caller of create has one exception to
        // handle for a player that cannot be had.
        throw PlayerUnavailableError(error.what());
    }
    // The constructor is private, which std::make_unique cannot reach.
    return std::unique_ptr<MpvPlayerControl>(new MpvPlayerControl(std::move(playback), parent));
}

// Members are initialised in the order the header declares them: the playback first, because the
// release callback points to it, then the widget, which is the parent of the picture, the layout
// and the menu. The callback must read m_playback, as the parameter has already been moved from.
MpvPlayerControl::MpvPlayerControl(std::unique_ptr<MpvPlayback> playback, QWidget *parent)
    : m_playback(std::move(playback)), m_widget(new QWidget(parent)),
      m_video(new MpvVideoWidget(
          [playback = QPointer<MpvPlayback>(m_playback.get())](quint64 decoder, quint32 index) {
              // From the render thread: the playback lives on the Qt thread, and may be gone by
              // the time this runs there (the application outlives it).
              QMetaObject::invokeMethod(QCoreApplication::instance(), [playback, decoder, index] {
                  // Checked on the thread the playback lives on, so it cannot go between the check
                  // and the call.
                  if (playback)
                      playback->releaseFrame(decoder, index);
              });
          },
          m_widget)),
      m_layout(new QVBoxLayout(m_widget)), m_menu(new QMenu(m_widget)),
      m_screenSaver(new ScreenSaverInhibitor(this)) {
    m_widget->resize(kDisplaySize);
    m_widget->setPalette(QPalette(Qt::black));
    m_widget->setAutoFillBackground(true);
    // Focus given to the outer widget lands on the picture, where eventFilter listens for keys.
    m_widget->setFocusProxy(m_video);
    m_widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_widget, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { showContextMenu(m_widget->mapToGlobal(pos)); });

    // Must come before the strip, which is handed these actions, and after the menu they are added
    // to.
    createActions();
    m_strip = new TransportStrip(m_playPauseAction, m_stopAction, m_muteAction, m_widget);

    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_video, 1);
    m_layout->addWidget(m_strip);

    m_video->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_video, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { showContextMenu(m_video->mapToGlobal(pos)); });
    m_video->installEventFilter(this);
    presentAsPicture(m_video);
    m_video->setAccessibleName(pictureNameFor({}, {}));
    connect(m_video, &MpvVideoWidget::areaChanged, m_playback.get(), &MpvPlayback::setPictureArea);
    connect(m_video, &MpvVideoWidget::doubleClicked, this,
            [this] { setFullScreen(!isPictureFullScreen()); });
    connect(m_video, &MpvVideoWidget::onScreenChanged, m_playback.get(),
            &MpvPlayback::setPictureShown);
    connect(m_playback.get(), &MpvPlayback::frameReady, m_video, &MpvVideoWidget::showFrame);
    // From the render thread, queued: when each frame was seen, against when it was meant to be.
    connect(m_video, &MpvVideoWidget::frameShown, m_playback.get(), &MpvPlayback::frameShown);
    // This arrives before the state it belongs to, so the notice here still uses the previous
    // state. The index and count are kept for onStateChanged, which sets the notice again with the
    // new one.
    connect(m_playback.get(), &MpvPlayback::sourceChanged, this, [this](int index, int count) {
        m_sourceIndex = index;
        m_sourceCount = count;
        m_video->setNotice(pictureNoticeFor(m_playback->state(), index, count));
        describePictureState();
    });
    connect(m_playback.get(), &MpvPlayback::stateChanged, this, &MpvPlayerControl::onStateChanged);
    // setChecked emits toggled but not triggered, so a mute reported by the playback does not come
    // back to it as another setMuted.
    connect(m_playback.get(), &MpvPlayback::mutedChanged, m_muteAction, &QAction::setChecked);
    connect(m_playback.get(), &MpvPlayback::pictureGone, m_video, &MpvVideoWidget::clearPicture);
    // The signals tell only of changes, so the starting visibility and state are carried over by
    // hand once everything is connected.
    m_playback->setPictureShown(m_video->isOnScreen());
    onStateChanged(m_playback->state());
}

MpvPlayerControl::~MpvPlayerControl() {
    // The picture may be in the full-screen window, which is not our child.
    delete m_fullScreenWindow;
    // Frame releases still queued from the render thread find their QPointer empty after this and
    // do nothing.
    m_playback.reset();
    // The control has to go before a window that parents this widget, since a Qt parent deletes
    // its children.
    delete m_widget;
}

bool MpvPlayerControl::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_video && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_M && key->modifiers() == Qt::NoModifier) {
            // Triggering the action flips its check mark and mutes through the same path as the
            // menu. Returning true keeps the key from the picture widget; M with a modifier such
            // as Ctrl passes on.
            m_muteAction->trigger();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void MpvPlayerControl::createActions() {
    // Has no text or icon yet: onStateChanged sets both, and the constructor calls it once at its
    // end.
    m_playPauseAction = new QAction(this);
    connect(m_playPauseAction, &QAction::triggered, this, &MpvPlayerControl::togglePlayPause);

    const QStyle *style = m_widget->style();
    m_stopAction =
        new QAction(style->standardIcon(QStyle::SP_MediaStop), QStringLiteral("停止"), this);
    connect(m_stopAction, &QAction::triggered, this, [this] { m_playback->stop(); });

    m_fullScreenAction = new QAction(QStringLiteral("全屏"), this);
    m_fullScreenAction->setCheckable(true);
    // triggered carries the check mark as it is after the click, which is the mode wanted. The
    // setChecked calls made on entering and leaving do not emit it, so there is no loop.
    connect(m_fullScreenAction, &QAction::triggered, this, &MpvPlayerControl::setFullScreen);

    m_muteAction =
        new QAction(style->standardIcon(QStyle::SP_MediaVolumeMuted), QStringLiteral("静音"), this);
    m_muteAction->setCheckable(true);
    connect(m_muteAction, &QAction::triggered, this,
            [this](bool muted) { m_playback->setMuted(muted); });

    m_menu->addAction(m_playPauseAction);
    m_menu->addAction(m_stopAction);
    m_menu->addSeparator();
    m_menu->addAction(m_fullScreenAction);
    m_menu->addAction(m_muteAction);
}

int MpvPlayerControl::playState() {
    return windowPlayStateFor(m_playback->state());
}

QString MpvPlayerControl::status() {
    return pictureStateFor(m_video->notice(), m_strip->caption());
}

void MpvPlayerControl::close() {
    m_playback->close();
}

void MpvPlayerControl::setNextMediaTitle(const QString &title) {
    m_nextMediaTitle = title;
}

void MpvPlayerControl::setBanner(const QString &text) {
    m_video->setBanner(text);
    describePictureState();
}

// After setNextMediaTitle("News"), a first setURL opens with that title and a second one with an
// empty title, because the exchange clears it.
void MpvPlayerControl::setURL(const QString &url) {
    // A title belongs to the one address it came with.
    const QString title = std::exchange(m_nextMediaTitle, QString());
    m_video->setAccessibleName(pictureNameFor(title, url));
    m_playback->open(url, title);
}

// Asking for the mode already in force changes nothing, as both branches return early.
void MpvPlayerControl::setFullScreen(bool fullScreen) {
    if (fullScreen)
        enterFullScreen();
    else
        leaveFullScreen();
}

void MpvPlayerControl::takeFocus() {
    if (m_fullScreenWindow)
        m_fullScreenWindow->activateWindow();
    m_video->setFocus(Qt::OtherFocusReason);
}

QString MpvPlayerControl::stripCaption() const {
    return m_strip->caption();
}

qint64 MpvPlayerControl::decoderPid() const {
    return m_playback->decoderPid();
}

mpv_handle *MpvPlayerControl::soundHandle() const {
    return m_playback->soundHandle();
}

void MpvPlayerControl::showContextMenu(const QPoint &globalPos) {
    m_menu->popup(globalPos);
}

void MpvPlayerControl::togglePlayPause() {
    if (isMoving(m_playback->state()))
        m_playback->pause();
    else
        m_playback->play();
}

// Runs for each reported state, and once from the constructor to set up the actions.
void MpvPlayerControl::onStateChanged(PlaybackState state) {
    const bool moving = isMoving(state);
    m_playPauseAction->setText(moving ? QStringLiteral("暂停") : QStringLiteral("播放"));
    m_playPauseAction->setIcon(
        m_widget->style()->standardIcon(moving ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    // Stopped keeps the action enabled because the playback still holds the address and can open
    // it again.
    m_playPauseAction->setEnabled(state != PlaybackState::Closed &&
                                  state != PlaybackState::Reconnecting);
    m_stopAction->setEnabled(state != PlaybackState::Closed && state != PlaybackState::Stopped);

    m_video->setNotice(pictureNoticeFor(state, m_sourceIndex, m_sourceCount));
    m_strip->setCaption(stripCaptionFor(state));
    // Has to follow the notice and the caption, since status() is put together from both.
    describePictureState();
    m_screenSaver->setInhibited(keepsScreenAwake(state));
    // The window, and whoever listens as it does, gets its own numbers.
    const int windowState = windowPlayStateFor(state);
    // Listeners are told last, so one that asks for status() in its handler gets the new text. The
    // number is worked out once, so both kinds of listener receive the same one.
    emit playStateChanged(windowState);
    if (OnPlayStateChange)
        OnPlayStateChange(windowState);
}

void MpvPlayerControl::describePictureState() {
    // Qt announces the change to assistive technology, if it differs. The banner says more
    // while it is shown.
    const QString banner = m_video->banner();
    const QString state = banner.isEmpty() ? status() : banner;
    // Unchanged text ends here, so OnStatusChange is called only for a new description. While a
    // banner is shown, state changes underneath it are not announced.
    if (state == m_video->accessibleDescription())
        return;
    m_video->setAccessibleDescription(state);
    if (OnStatusChange)
        OnStatusChange();
}

void MpvPlayerControl::enterFullScreen() {
    if (m_fullScreenWindow)
        return;
    // Taken out of the layout first, so that the layout stops sizing a widget that is about to
    // fill another window.
    m_layout->removeWidget(m_video);
    m_fullScreenWindow = new FullScreenVideoWindow(m_video, m_widget->screen());
    connect(m_fullScreenWindow, &FullScreenVideoWindow::leaveRequested, this,
            &MpvPlayerControl::leaveFullScreen);
    m_playback->setScaledUpToFill(true);
    m_fullScreenWindow->showFullScreen();
    m_fullScreenWindow->activateWindow();
    m_video->setFocus(Qt::OtherFocusReason);
    // Full screen may have been entered by a double click or by the window, so the menu's check
    // mark is set here.
    m_fullScreenAction->setChecked(true);
}

void MpvPlayerControl::leaveFullScreen() {
    if (!m_fullScreenWindow)
        return;
    m_playback->setScaledUpToFill(false);
    // Index 0 puts the picture back above the strip. This also makes it a child of m_widget again,
    // so it is not deleted along with the full-screen window.
    m_layout->insertWidget(0, m_video, 1);
    // Qt hides a widget when its parent changes.
    m_video->show();
    m_fullScreenWindow->hide();
    // We may be inside one of its own event handlers.
    m_fullScreenWindow->deleteLater();
    // Cleared now rather than when the deletion runs, so full screen can be entered again at once
    // and the destructor does not delete the window a second time.
    m_fullScreenWindow = nullptr;
    m_fullScreenAction->setChecked(false);
    // Focus is taken back only if the control's own window is already the active one.
    if (m_widget->window()->isActiveWindow())
        m_video->setFocus(Qt::OtherFocusReason);
}

} // namespace zentavi
