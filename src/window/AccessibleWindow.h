#pragma once
// How the main window reads to assistive technology (AT-SPI on Linux): the window named by its
// title, the skin's shapes as named buttons that can be pressed, controls that belong together in
// a named group, the channel drop-down by its name, and what must not be read (the hidden address
// list, the skin's decorations) left out of the tree altogether.

#include <QList>

class QString;
class QWidget;

namespace zentavi {

// Puts the window's interfaces before Qt's own; once per program is enough, more is harmless.
void installWindowAccessibility();

// Qt keeps the interface it made for a widget; one made before the widget was described here
// goes, and the next is asked for anew.
void forgetAccessibleInterface(QWidget *widget);

// Neither the widget nor anything in it reaches assistive technology: its parent leaves it out,
// and what it says of itself is empty, events included.
void hideFromAssistiveTechnology(QWidget *widget);

// The window's children shown as one group of that name, where the first of them stands.
void groupForAssistiveTechnology(const QList<QWidget *> &members, const QString &name);

} // namespace zentavi
