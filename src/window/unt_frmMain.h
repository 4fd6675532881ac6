#pragma once
// The main window: a frameless, shaped, skinned 600 x 450 window holding the region choice,
// the channel lists, the skin buttons and the player. All of the program's logic lives in its
// handlers, named after their control and event.

#include <QHash>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "WMPLib_TLB.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QRadioButton;

namespace zentavi {
class SkinShape;
}

class TfrmMain : public QWidget {
    Q_OBJECT
  public:
    // The window takes over the player (its widget joins the window's children). baseDir is the
    // folder that holds "Database"; empty means the executable's folder.
    explicit TfrmMain(WMPLib_TLB::TWindowsMediaPlayer *player, const QString &baseDir = QString(),
                      QWidget *parent = nullptr);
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
    WMPLib_TLB::TWindowsMediaPlayer *WindowsMediaPlayer1;

    bool starting() const { return FStarting; }

    // Fills both lists from one channel list file; a file that cannot be opened changes nothing.
    void LoadTvList(const QString &fileName);

    // The program that the volume item starts, looked up on PATH.
    static QString volumeControlProgram() { return QStringLiteral("pavucontrol"); }

  public slots:
    void rdoChinaClick();
    void rdoOtherClick();
    void rdoHongKongClick();
    void cboTvList1Click();

    void mnuTopWindowClick();
    void mnuFullScreenClick();
    void mnuVolumeClick();
    void mnuExitClick();

  protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    using MouseHandler = void (TfrmMain::*)(QObject *sender, Qt::MouseButton button,
                                            Qt::KeyboardModifiers shift, QPoint pos);

    void createControls();
    void createControlMenu();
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

    // The press and release every skin button shares; true when the button's action is due.
    static void skinButtonDown(zentavi::SkinShape *shape, Qt::MouseButton button);
    static bool skinButtonUp(zentavi::SkinShape *shape, Qt::MouseButton button);

    void regionChosen(const char *fileName);
    void routeMouse(QObject *control, MouseHandler down, MouseHandler up);

    struct MouseRoute {
        MouseHandler down = nullptr;
        MouseHandler up = nullptr;
    };
    QHash<QObject *, MouseRoute> m_mouseRoutes;

    QString m_baseDir;
    QWidget *m_playerHost = nullptr; // the panel's client area; clips the player's lowest strip

    // A window move by hand, where no window manager takes it.
    bool m_movingByHand = false;
    QPoint m_moveOffset;

    bool FStarting = false;
};

extern TfrmMain *frmMain;
