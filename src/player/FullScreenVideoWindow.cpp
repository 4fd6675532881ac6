#include "FullScreenVideoWindow.h"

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

void FullScreenVideoWindow::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        emit leaveRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zentavi
