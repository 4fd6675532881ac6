#include "MpvVideoWidget.h"

#include "MpvVideoSurface.h"
#include "PictureBanner.h"
#include "PictureNotice.h"
#include "PictureRenderer.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace zentavi {

MpvVideoWidget::MpvVideoWidget(PictureRenderer::FrameRelease release, QWidget *parent)
    : QWidget(parent), m_holder(new QWindow), m_surface(new MpvVideoSurface(m_holder)),
      m_surfaceBox(QWidget::createWindowContainer(m_holder, this)),
      m_notice(new PictureNotice(m_holder)), m_banner(new PictureBanner(m_holder)),
      m_renderer(new PictureRenderer(m_surface, std::move(release))) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(1, 1);
    setPalette(QPalette(Qt::black));
    setAutoFillBackground(true);

    // The surface only shows: clicks, keys and focus stay with this widget.
    m_holder->setFlags(Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    m_surfaceBox->setFocusPolicy(Qt::NoFocus);
    m_surfaceBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_surfaceBox);
    // The holder is what the container sizes; the surface fills it, the notice sits above.
    connect(m_holder, &QWindow::widthChanged, m_surface, &QWindow::setWidth);
    connect(m_holder, &QWindow::heightChanged, m_surface, &QWindow::setHeight);
    m_surface->setVisible(true);
    m_notice->raise();

    connect(m_surface, &MpvVideoSurface::drawNeeded, this, &MpvVideoWidget::redraw);
    // Straight to the renderer, not through this widget: the surface may outlive the widget
    // (see below) and go with the application while a frame is drawn into it.
    connect(m_surface, &MpvVideoSurface::aboutToBeDestroyed, m_renderer,
            &PictureRenderer::surfaceGoing, Qt::DirectConnection);
    connect(m_surface, &MpvVideoSurface::created, this, [this] { m_renderer->surfaceCreated(); });
    connect(m_renderer, &PictureRenderer::frameRendered, this, &MpvVideoWidget::frameRendered,
            Qt::DirectConnection);
    connect(m_renderer, &PictureRenderer::frameShown, this, &MpvVideoWidget::frameShown,
            Qt::DirectConnection);
}

MpvVideoWidget::~MpvVideoWidget() {
    // The render thread may be inside a frame drawn into the surface: its native window is not
    // destroyed under it. It leaves the holder (which the container ends) and goes with the
    // renderer, after the last frame.
    m_surface->disconnect(this);
    m_surface->hide();
    m_surface->setParent(nullptr);
    m_renderer->shutDown();
    if (m_watchedTopLevel)
        m_watchedTopLevel->removeEventFilter(this);
}

void MpvVideoWidget::setNotice(const QString &text) {
    m_notice->setText(text);
}

void MpvVideoWidget::setBanner(const QString &text) {
    m_banner->setText(text);
}

QString MpvVideoWidget::banner() const {
    return m_banner->text();
}

QString MpvVideoWidget::notice() const {
    return m_notice->text();
}

bool MpvVideoWidget::isNoticeShown() const {
    return m_notice->isVisible();
}

QOpenGLContext *MpvVideoWidget::context() const {
    return m_renderer->context();
}

void MpvVideoWidget::showFrame(quint64 decoder, std::shared_ptr<SharedFrameBuffers> buffers,
                               decoder::FrameInfo frame) {
    m_renderer->showFrame(decoder, std::move(buffers), frame);
}

void MpvVideoWidget::clearPicture() {
    m_renderer->clear();
}

QSize MpvVideoWidget::deviceSize() const {
    const qreal ratio = m_surface->devicePixelRatio();
    return QSize(qRound(m_holder->width() * ratio), qRound(m_holder->height() * ratio));
}

void MpvVideoWidget::redraw() {
    updateTarget();
    if (isOnScreen())
        m_renderer->requestDraw();
    // Moved to a screen of another pixel density: no resize tells.
    reportArea();
}

void MpvVideoWidget::updateTarget() {
    const bool onScreen = isOnScreen();
    m_renderer->setTarget(deviceSize(), onScreen);
    if (onScreen != m_reportedOnScreen) {
        m_reportedOnScreen = onScreen;
        emit onScreenChanged(onScreen);
    }
}

QImage MpvVideoWidget::grabFramebuffer() {
    updateTarget();
    return m_renderer->grab();
}

bool MpvVideoWidget::isOnScreen() const {
    // A child window keeps its own exposure when its top-level is minimized: ask the top-level.
    const QWindow *topLevel = window()->windowHandle();
    return isVisible() && m_surface->isExposed() && topLevel && topLevel->isExposed();
}

bool MpvVideoWidget::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
    case QEvent::WinIdChange:
        watchTopLevel();
        updateTarget();
        break;
    case QEvent::Hide:
        updateTarget();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void MpvVideoWidget::watchTopLevel() {
    // Minimizing exposes nothing of the surface anew: the top-level's exposure tells.
    QWindow *topLevel = window()->windowHandle();
    if (topLevel == m_watchedTopLevel)
        return;
    if (m_watchedTopLevel)
        m_watchedTopLevel->removeEventFilter(this);
    m_watchedTopLevel = topLevel;
    if (m_watchedTopLevel)
        m_watchedTopLevel->installEventFilter(this);
}

bool MpvVideoWidget::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_watchedTopLevel) {
        if (event->type() == QEvent::Expose)
            redraw();
    }
    return QWidget::eventFilter(watched, event);
}

void MpvVideoWidget::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void MpvVideoWidget::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    reportArea();
}

void MpvVideoWidget::reportArea() {
    const qreal ratio = devicePixelRatioF();
    const QSize device(qRound(width() * ratio), qRound(height() * ratio));
    if (device == m_reportedArea && ratio == m_reportedRatio)
        return;
    m_reportedArea = device;
    m_reportedRatio = ratio;
    emit areaChanged(device.width(), device.height(), ratio);
}

} // namespace zentavi
