/*
 * Lays out three buttons and a caption in a row of fixed height, where each button only mirrors a
 * QAction handed in by the caller, so that clicks, icons and checked or disabled states pass
 * through the actions.
 */
#include "TransportStrip.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace zentavi {

namespace {

QToolButton *buttonFor(QAction *action, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    // Clicking a button must not take the keyboard focus from the widget that has it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(20, 20));
    return button;
}

} // namespace

TransportStrip::TransportStrip(QAction *playPause, QAction *stop, QAction *mute, QWidget *parent)
    : QWidget(parent), m_caption(new QLabel(this)) {
    // The style sheet below finds the strip by this name.
    setObjectName(QStringLiteral("transportStrip"));
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral(
        "#transportStrip { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3a3f47,"
        " stop:1 #1d2026); }"
        "QLabel { color: #d8dde6; }"
        "QToolButton { border: none; padding: 3px; background: #c4cad3; border-radius: 3px; }"
        "QToolButton:hover { background: #e4e8ee; }"
        "QToolButton:checked { background: #e8b4a8; }"));
    // A QWidget subclass paints no style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 10, 4);
    layout->setSpacing(2);
    layout->addWidget(buttonFor(playPause, this));
    layout->addWidget(buttonFor(stop, this));
    layout->addWidget(buttonFor(mute, this));
    layout->addSpacing(8);
    layout->addWidget(m_caption, 1);
}

void TransportStrip::setCaption(const QString &text) {
    m_caption->setText(text);
}

QString TransportStrip::caption() const {
    return m_caption->text();
}

} // namespace zentavi
