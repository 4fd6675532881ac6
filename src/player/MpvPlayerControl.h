#pragma once
// The player control of the main window: plays through libmpv into its widget, with the picture
// on top and its own transport strip in the lowest 45 pixels ("mini" mode), its own context
// menu and its own way back from full screen. The widget is the control's: a window may parent
// it to show it, but the control deletes it.

#include "PlaybackMachine.h"
#include "WMPLib_TLB.h"

#include <QObject>
#include <QPoint>
#include <QSize>

#include <memory>

class QAction;
class QMenu;
class QVBoxLayout;
class QWidget;
struct mpv_handle;

namespace zentavi {

class FullScreenVideoWindow;
class MpvPlayback;
class MpvVideoWidget;
class ScreenSaverInhibitor;
class TransportStrip;

class MpvPlayerControl : public QObject, public WMPLib_TLB::TWindowsMediaPlayer {
    Q_OBJECT

  public:
    static constexpr QSize kDisplaySize = WMPLib_TLB::kDisplaySize;

    // Throws PlayerUnavailableError saying why when OpenGL or libmpv cannot be had.
    static std::unique_ptr<MpvPlayerControl> create(QWidget *parent = nullptr);
    ~MpvPlayerControl() override;

    int playState() override;
    QString status() override;
    void close() override;
    void setNextMediaTitle(const QString &title) override;
    void setBanner(const QString &text) override;
    void setURL(const QString &url) override;
    void setFullScreen(bool fullScreen) override;
    void takeFocus() override;
    QWidget *widget() override { return m_widget; }

    bool isPictureFullScreen() const { return m_fullScreenWindow != nullptr; }
    MpvVideoWidget *videoWidget() const { return m_video; }
    QMenu *contextMenu() const { return m_menu; }
    QString stripCaption() const;
    // The decoder process playing now (0: none), and the core that plays its sound: for tests
    // and diagnostics; the control alone drives them.
    qint64 decoderPid() const;
    mpv_handle *soundHandle() const;
    MpvPlayback *playback() const { return m_playback.get(); }

  signals:
    // In the window's numbers, as OnPlayStateChange.
    void playStateChanged(int state);

  protected:
    // M on the picture: the menu's mute item.
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    MpvPlayerControl(std::unique_ptr<MpvPlayback> playback, QWidget *parent);

    void createActions();
    void showContextMenu(const QPoint &globalPos);
    void onStateChanged(PlaybackState state);
    void describePictureState();
    void togglePlayPause();
    void enterFullScreen();
    void leaveFullScreen();

    std::unique_ptr<MpvPlayback> m_playback;
    QWidget *m_widget;
    MpvVideoWidget *m_video;
    TransportStrip *m_strip = nullptr;
    QVBoxLayout *m_layout;
    QMenu *m_menu;
    QAction *m_playPauseAction = nullptr;
    QAction *m_stopAction = nullptr;
    QAction *m_fullScreenAction = nullptr;
    QAction *m_muteAction = nullptr;
    FullScreenVideoWindow *m_fullScreenWindow = nullptr; // while in full screen
    QString m_nextMediaTitle;
    int m_sourceIndex = 0;
    int m_sourceCount = 0;
    ScreenSaverInhibitor *m_screenSaver;
};

} // namespace zentavi
