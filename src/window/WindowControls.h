#pragma once
// The kinds of control the main window is made of, each with its common looks: placed, with the
// window's fonts and colours, and nothing of the window's logic.

#include <QString>
#include <QtGlobal>

class QComboBox;
class QLabel;
class QRadioButton;
class QRect;
class QWidget;

namespace zentavi {

class SkinShape;

// A skin button's face: silver, rounded, no outline.
SkinShape *makeShape(QWidget *parent, const QRect &geometry);

// A caption over a skin button: white bold Song face on a transparent background.
QLabel *makeCaption(QWidget *parent, const QString &text, const QRect &geometry);

// A region's radio button on white.
QRadioButton *makeRegionButton(QWidget *parent, const QString &text, const QRect &geometry);

// A pick-only drop-down list of channel entries with rows of a fixed height; entries longer
// than maxShownLength are shown cut short (ChannelEntryModel::kUnlimited: never). A searchable
// one opens a popup where typing narrows the list (ChannelDropDown).
QComboBox *makeChannelList(QWidget *parent, const QRect &geometry, qsizetype maxShownLength,
                           bool searchable = false);

} // namespace zentavi
