#pragma once
// The main window: a frameless, shaped, skinned 600 x 450 window holding the region choice,
// the channel lists, the skin buttons and the player. All of the program's logic lives in its
// handlers, named after their control and event.

#include <QPoint>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "ListFolders.h"
#include "PlaybackAnnouncer.h"
#include "Region.h"
#include "WMPLib_TLB.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QRadioButton;
class QTimer;

namespace zentavi {
class GuideService;
class ScreenReaderNotice;
class SkinButton;
class SkinDrag;
enum class TvKey;
class TvKeyFilter;
class SkinShape;
} // namespace zentavi

class TfrmMain : public QWidget {
    Q_OBJECT
  public:
    // The window owns its player and shows the player's widget in the panel. It reads its lists
    // from listFolders (an empty program folder means the executable's).
    explicit TfrmMain(std::unique_ptr<WMPLib_TLB::TWindowsMediaPlayer> player,
                      zentavi::ListFolders listFolders = {}, QWidget *parent = nullptr);
    ~TfrmMain() override;

    QLabel *imgBackground;
    QRadioButton *rdoChina;
    QRadioButton *rdoOther;
    QRadioButton *rdoHongKong;
    zentavi::SkinShape *shpPlay;
    zentavi::SkinShape *shpStop;
    zentavi::SkinShape *shpControl;
    QLabel *lblPlay;
    QLabel *lblStop;
    QLabel *lblControl;
    zentavi::SkinShape *shpMinimize;
    zentavi::SkinShape *shpClose;
    QLabel *lblMinimize;
    QLabel *lblClose;
    QComboBox *cboTvList2;
    QComboBox *cboTvList1;
    QMenu *mnuControl;
    QAction *mnuFullScreen;
    QAction *mnuVolume;
    QAction *mnuSeparator2;
    QAction *mnuExit;
    QAction *mnuTopWindow;
    QAction *mnuSeparator1;
    QFrame *pnlTv;
    // Members go before the window's children: the player takes its widget with it first.
    std::unique_ptr<WMPLib_TLB::TWindowsMediaPlayer> WindowsMediaPlayer1;

    bool starting() const { return FStarting; }

    // Fills both lists from one channel list file; a file that cannot be opened changes nothing.
    void LoadTvList(const std::string &fileName);

    // The programme guide the window shows what is on from; fetched from shortly after the window
    // is shown. Not taken; it outlives the window.
    void setGuide(zentavi::GuideService *guide);

    // The program that the volume item starts, looked up on PATH.
    static QString volumeControlProgram() { return QStringLiteral("pavucontrol"); }

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void createControls();
    void createControlMenu();
    void connectHandlers();
    // A handler as Qt calls it: a failure in it goes to the default error report.
    template <typename... Args> auto reported(void (TfrmMain::*handler)(Args...));

    void FormCreate();
    void FormShow();

    void imgBackgroundMouseDown(QObject *sender, Qt::MouseButton button,
                                Qt::KeyboardModifiers shift, QPoint pos);

    void shpPlayMouseDown(QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                          QPoint pos);
    void shpStopMouseDown(QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                          QPoint pos);
    void shpControlMouseDown(QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                             QPoint pos);
    void shpMinimizeMouseDown(QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                              QPoint pos);
    void shpCloseMouseDown(QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                           QPoint pos);

    void shpPlayMouseUp(QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                        QPoint pos);
    void shpStopMouseUp(QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                        QPoint pos);
    void shpControlMouseUp(QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                           QPoint pos);
    void shpMinimizeMouseUp(QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                            QPoint pos);
    void shpCloseMouseUp(QObject *sender, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                         QPoint pos);

    void rdoChinaClick();
    void rdoOtherClick();
    void rdoHongKongClick();
    void cboTvList1Click();
    // A TV key pressed on the picture: the neighbouring channel, play, play or stop, full
    // screen, the control menu.
    void WindowsMediaPlayer1KeyDown(zentavi::TvKey key);
    void WindowsMediaPlayer1PlayStateChange(int NewState);
    void WindowsMediaPlayer1StatusChange();

    void mnuTopWindowClick();
    void mnuFullScreenClick();
    void mnuVolumeClick();
    void mnuExitClick();

    void regionChosen(zentavi::Region region);
    // The control menu from the keyboard: at the picture's corner, its first item chosen.
    void showControlMenuAtPicture();
    // Tells a screen reader what playback came to, if it is news.
    void announcePlayback();
    void announcePlaybackUnlessHeld();
    void announce(const QString &text);
    // What is on the chosen channel, over the picture for a few seconds; nothing without a guide.
    void showGuideBanner();

    zentavi::ListFolders m_listFolders;
    QWidget *m_playerHost = nullptr; // the panel's client area; clips the player's lowest strip
    zentavi::SkinDrag *m_skinDrag = nullptr;
    zentavi::TvKeyFilter *m_tvKeys = nullptr;
    zentavi::SkinButton *m_playButton = nullptr;
    zentavi::SkinButton *m_stopButton = nullptr;
    zentavi::SkinButton *m_controlButton = nullptr;
    zentavi::SkinButton *m_minimizeButton = nullptr;
    zentavi::SkinButton *m_closeButton = nullptr;
    zentavi::PlaybackAnnouncer m_announcer;
    bool m_holdAnnouncements = false;                // while Play closes and opens
    bool m_heldAnnouncement = false;                 // the player changed meanwhile
    zentavi::ScreenReaderNotice *m_notice = nullptr; // made when first needed
    zentavi::GuideService *m_guide = nullptr;
    QTimer *m_bannerTimer = nullptr;

    bool FStarting = true; // from the start of the window's creation until it is first shown
};

extern TfrmMain *frmMain;
