#include "FullScreenVideoWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace zentavi {

FullScreenVideoWindow::FullScreenVideoWindow(QWidget *video, QScreen *screen)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setPalette(QPalette(Qt::black));
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(video);

    // Also where no window manager acts on the full-screen request.
    if (screen) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
}

void FullScreenVideoWindow::closeEvent(QCloseEvent *event) {
    // Closed by the window manager (Alt+F4, its close button): the picture goes back as with Esc,
    // and the control decides when this window goes.
    event->ignore();
    emit leaveRequested();
}

void FullScreenVideoWindow::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        emit leaveRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zentavi
