/*
 * Forwards one on/off flag to both blockers, and only when it changes, so a repeated call reaches
 * neither.
 */
#include "ScreenSaverInhibitor.h"

#include "DBusScreenSaverInhibit.h"
#include "X11ScreenSaverSuspend.h"

namespace zentavi {

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject *parent)
    : QObject(parent), m_x11(std::make_unique<X11ScreenSaverSuspend>()),
      m_dbus(new DBusScreenSaverInhibit(this)) {}

// Defined here because unique_ptr needs the complete X11ScreenSaverSuspend to delete it.
ScreenSaverInhibitor::~ScreenSaverInhibitor() = default;

void ScreenSaverInhibitor::setInhibited(bool inhibited) {
    if (inhibited == m_inhibited)
        return;
    m_inhibited = inhibited;
    m_x11->setSuspended(inhibited);
    m_dbus->setInhibited(inhibited);
}

} // namespace zentavi
