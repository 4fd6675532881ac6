#pragma once
// The window's captions ask for the faces they were designed with ("宋体", "MS Sans Serif").
// Linux has neither; map them to the closest faces a Debian desktop has, a Song/Ming face first.

#include <QFont>

namespace zentavi {

void installFontSubstitutions();

// "宋体", GB2312 set, 12 px: the face of every caption, radio button and list.
QFont songtiFont(bool bold);

// "MS Sans Serif", 11 px: for whatever does not set its own font.
QFont defaultWindowFont();

} // namespace zentavi
