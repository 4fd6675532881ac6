/*
 * Builds the window's controls, each placed at the caller's rectangle with its font and colours
 * set. The parent widget owns what is returned. The channel list takes the most wiring: its model,
 * view and delegates are all children of the combo box and are destroyed with it.
 */
#include "WindowControls.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>

#include "ChannelDropDown.h"
#include "ChannelEntryModel.h"
#include "ChineseFonts.h"
#include "RegionButton.h"
#include "SkinShape.h"

namespace zentavi {

namespace {

constexpr int kListItemHeight = 12;

class FixedHeightItemDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // Only the width follows the text; the height is the same for every row, which the uniform
        // item sizes set in makeChannelList() rely on.
        return {QStyledItemDelegate::sizeHint(option, index).width(), kListItemHeight};
    }
};

} // namespace

SkinShape *makeShape(QWidget *parent, const QRect &geometry) {
    auto *shape = new SkinShape(parent);
    shape->setGeometry(geometry);
    return shape;
}

QLabel *makeCaption(QWidget *parent, const QString &text, const QRect &geometry) {
    auto *label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setFont(songtiFont(true));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

QRadioButton *makeRegionButton(QWidget *parent, const QString &text, const QRect &geometry) {
    auto *button = new RegionButton(text, parent);
    button->setGeometry(geometry);
    button->setFont(songtiFont(true));
    QPalette palette = button->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Button, Qt::white);
    button->setPalette(palette);
    // Without this the button would not fill its background with the white Window colour set
    // above.
    button->setAutoFillBackground(true);
    return button;
}

QComboBox *makeChannelList(QWidget *parent, const QRect &geometry, qsizetype maxShownLength,
                           bool searchable) {
    // Created without a parent because ChannelDropDown needs the model in its constructor; the
    // list adopts it as soon as it exists.
    auto *model = new ChannelEntryModel(maxShownLength);
    QComboBox *list = searchable ? new ChannelDropDown(model, parent) : new QComboBox(parent);
    model->setParent(list);
    list->setGeometry(geometry);
    list->setFont(songtiFont(false));
    // Sizing to the contents would walk every entry of a long list.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto *view = new QListView(list);
    // Lets the view measure one row and use that size for the rest, instead of asking for every
    // entry.
    view->setUniformItemSizes(true);
    list->setView(view);
    // The combo box hands the delegate to its current view, so this has to follow setView().
    list->setItemDelegate(new FixedHeightItemDelegate(list));
    list->setModel(model);
    if (auto *dropDown = qobject_cast<ChannelDropDown *>(list)) {
        // The searchable popup has a list view of its own, which the combo box's delegate does not
        // reach. A view does not own its delegate, so the drop-down is made the parent.
        dropDown->matchList()->setItemDelegate(new FixedHeightItemDelegate(dropDown));
        dropDown->filterLine()->parentWidget()->setFont(list->font());
    }
    return list;
}

} // namespace zentavi
