/*
 * A combo box that opens its own popup, a text field above a list, in place of the stock one.
 * Typed text goes through a finder over an index built on another thread; the matching row numbers
 * go to a row model that maps list rows back to rows of the full channel model. Picking translates
 * the list row that way, sets it on the combo box and emits the signals. The index is rebuilt
 * after each model reset, and its first use waits for the build to finish.
 */
#include "ChannelDropDown.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "ChannelEntryModel.h"

namespace zentavi {

namespace {

// Caps the popup's height in rows; the page keys move one row less, 15, so one row of the old page
// stays in view.
constexpr int kShownRows = 16;

// The channel's name as the list draws it, then what is on, dimmed and cut to the room left.
class ProgrammeDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The base class draws the row first, name included, and the programme is painted into what is
    // left to its right.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QString programme = index.data(FoundRowsModel::ProgrammeRole).toString();
        if (programme.isEmpty())
            return;
        const QFontMetrics metrics(option.font);
        constexpr int kGap = 12;
        const int nameWidth =
            metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 2 * 3;
        // A name 80 pixels wide gives 80 + 6 + 12, so the programme starts 98 pixels in and ends 3
        // before the right edge.
        QRect room = option.rect.adjusted(nameWidth + kGap, 0, -3, 0);
        // Room for fewer than three average characters shows nothing, as little more than the
        // ellipsis would fit.
        if (room.width() < metrics.averageCharWidth() * 3)
            return;
        // The view paints its rows with one painter, so pen and font must be put back.
        painter->save();
        QColor dim = option.palette.color(
            option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
        dim.setAlphaF(0.55f);
        painter->setPen(dim);
        painter->setFont(option.font);
        painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(programme, Qt::ElideRight, room.width()));
        painter->restore();
    }
};

} // namespace

// The source is only pointed to, not owned, and has to outlive this model.
FoundRowsModel::FoundRowsModel(const ChannelEntryModel *source, QObject *parent)
    : QAbstractListModel(parent), m_source(source) {}

// Null means every channel, while an empty vector means no match at all. The rows are copied, so
// the caller's vector may change afterwards. The reset drops the view's current index, which the
// caller then has to set again.
void FoundRowsModel::showRows(const std::vector<std::uint32_t> *rows) {
    beginResetModel();
    m_all = rows == nullptr;
    if (rows)
        m_rows = *rows;
    else
        m_rows.clear();
    endResetModel();
}

// With matches 4, 9 and 30, row 1 gives 9 and row 3 gives -1. With all channels shown the row is
// its own source row.
int FoundRowsModel::sourceRow(int row) const {
    if (row < 0 || row >= rowCount())
        return -1;
    return m_all ? row : static_cast<int>(m_rows[static_cast<std::size_t>(row)]);
}

int FoundRowsModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid())
        return 0;
    return m_all ? m_source->rowCount() : static_cast<int>(m_rows.size());
}

QString FoundRowsModel::programme(int sourceRow) const {
    if (!m_programme)
        return {};
    // Looked up by the name as the list holds it; only the rows drawn ask.
    return m_programme(m_source->entry(sourceRow));
}

QVariant FoundRowsModel::data(const QModelIndex &index, int role) const {
    const int row = sourceRow(index.row());
    if (row < 0)
        return QVariant();
    if (role == ProgrammeRole)
        return programme(row);
    // A screen reader gets name and programme as one text. Without a lookup the role falls through
    // to the source model.
    if (role == Qt::AccessibleTextRole && m_programme) {
        const QString on = programme(row);
        const QString name = m_source->data(m_source->index(row), Qt::DisplayRole).toString();
        return on.isEmpty() ? name : name + QStringLiteral("，") + on;
    }
    return m_source->data(m_source->index(row), role);
}

ChannelDropDown::ChannelDropDown(ChannelEntryModel *model, QWidget *parent)
    : QComboBox(parent), m_model(model), m_found(new FoundRowsModel(model, this)),
      m_popup(new QFrame(this, Qt::Popup)), m_filter(new QLineEdit(m_popup)),
      m_matches(new QListView(m_popup)) {
    // The combo box holds the full model and the popup's list m_found, so a list row must pass
    // through sourceRow() before it is used as a combo box index.
    setModel(model);
    m_popup->setFrameStyle(QFrame::Box | QFrame::Plain);
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(1);
    layout->addWidget(m_filter);
    layout->addWidget(m_matches);
    m_filter->setObjectName(QStringLiteral("channelFilter"));
    m_filter->setClearButtonEnabled(false);
    m_matches->setObjectName(QStringLiteral("channelMatches"));
    m_popup->setAccessibleName(QStringLiteral("频道"));
    m_filter->setAccessibleName(QStringLiteral("查找频道"));
    m_matches->setAccessibleName(QStringLiteral("找到的频道"));
    // A huge list costs nothing to show: rows of one size, drawn only where seen.
    m_matches->setUniformItemSizes(true);
    m_matches->setModel(m_found);
    // The list never takes the focus: typing stays in the field, and eventFilter() moves the
    // highlight from there.
    m_matches->setFocusPolicy(Qt::NoFocus);
    m_matches->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_matches->setSelectionMode(QAbstractItemView::SingleSelection);
    m_popup->setFocusProxy(m_filter);
    m_filter->installEventFilter(this);
    connect(m_filter, &QLineEdit::textChanged, this, &ChannelDropDown::filter);
    connect(m_matches, &QListView::clicked, this,
            [this](const QModelIndex &index) { pick(m_found->sourceRow(index.row())); });
    connect(model, &QAbstractItemModel::modelReset, this, &ChannelDropDown::indexNames);
    // The channel is read as the list's description: a screen reader hears it change.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    });
    indexNames();
}

ChannelDropDown::~ChannelDropDown() = default;

void ChannelDropDown::setProgrammeLookup(FoundRowsModel::ProgrammeLookup lookup) {
    m_found->setProgrammeLookup(std::move(lookup));
    // The delegate is set only here, so until a lookup is given the list draws plain names.
    m_matches->setItemDelegate(new ProgrammeDelegate(m_matches));
}

// A repaint is enough, since programmes are looked up while drawing; highlight and scroll position
// stay.
void ChannelDropDown::programmesChanged() {
    if (m_popup->isVisible())
        m_matches->viewport()->update();
}

void ChannelDropDown::indexNames() {
    // The finder holds a bare pointer into the index, so it goes first.
    m_finder.reset();
    m_index.reset();
    // The list is copied, so a list loaded meanwhile cannot pull it away from the builder.
    m_pendingIndex =
        std::async(std::launch::async,
                   [names = m_model->entries()]() -> std::shared_ptr<const ChannelSearchIndex> {
                       return std::make_shared<const ChannelSearchIndex>(names);
                   })
            .share();
}

// The first call after a rebuild blocks until the builder is done; later calls return the kept
// index.
const ChannelSearchIndex &ChannelDropDown::index() {
    if (!m_index) {
        m_index = m_pendingIndex.get();
        m_finder = std::make_unique<ChannelFinder>(m_index.get());
    }
    return *m_index;
}

bool ChannelDropDown::popupShown() const {
    return m_popup->isVisible();
}

void ChannelDropDown::showPopup() {
    if (count() == 0)
        return;
    {
        // Clearing an already empty field emits nothing and a filled one would filter by itself,
        // so the signal is blocked and filter() is called exactly once below.
        const QSignalBlocker blocker(m_filter);
        m_filter->clear();
    }
    filter(QString());
    const int rowHeight = qMax(m_matches->sizeHintForRow(0), 1);
    const int listHeight = rowHeight * qMin(count(), kShownRows) + 2 * m_matches->frameWidth();
    // The 3 is the layout's top and bottom margin and the spacing between field and list, 1 each.
    const QSize size(qMax(width(), 260), m_filter->sizeHint().height() + listHeight + 3);
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        // On a screen ending at 1080, a popup 300 high at 900 would reach 1200, so it is put above
        // the combo box instead.
        if (at.y() + size.height() > room.bottom() + 1)
            at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        // The inner qMax keeps the upper bound from falling below the lower one: a popup wider
        // than the screen starts at its left edge.
        at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() + 1 - size.width())));
    }
    m_popup->setGeometry(QRect(at, size));
    m_popup->show();
    m_filter->setFocus(Qt::PopupFocusReason);
    // filter() scrolled before the popup had its final size, so the current row is centred again.
    m_matches->scrollTo(m_matches->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void ChannelDropDown::hidePopup() {
    m_popup->hide();
}

void ChannelDropDown::filter(const QString &text) {
    // An empty text needs no finder, so the popup opens without waiting for the index.
    if (text.isEmpty() && !m_finder) {
        m_found->showRows(nullptr);
    } else {
        index();
        const std::vector<std::uint32_t> &rows = m_finder->find(text.toUtf8().toStdString());
        m_found->showRows(m_finder->showsAll() ? nullptr : &rows);
    }
    // The whole list opens at the current channel; matches at the best one.
    const int row = m_finder && !m_finder->showsAll() ? 0 : currentIndex();
    // Without a match this index is invalid, which leaves no row highlighted.
    const QModelIndex current = m_found->index(row, 0);
    m_matches->setCurrentIndex(current);
    if (current.isValid())
        m_matches->scrollTo(current, m_finder && !m_finder->showsAll()
                                         ? QAbstractItemView::PositionAtTop
                                         : QAbstractItemView::PositionAtCenter);
}

void ChannelDropDown::moveHighlight(int steps) {
    const int rows = m_found->rowCount();
    if (rows == 0)
        return;
    // From row 35 of 40 a page down asks for 50 and stops at 39. With no current row the count
    // starts at -1, so one step down reaches row 0.
    const int row = qBound(0, m_matches->currentIndex().row() + steps, rows - 1);
    m_matches->setCurrentIndex(m_found->index(row, 0));
}

// Takes a row of the full model, and -1 only closes the popup. Both signals are emitted by hand,
// also when the current channel is picked again and its index does not change.
void ChannelDropDown::pick(int row) {
    hidePopup();
    if (row < 0)
        return;
    setCurrentIndex(row);
    emit activated(row);
    emit textActivated(itemText(row));
}

// True keeps a key from the field; false lets the field handle it as usual typing.
bool ChannelDropDown::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_filter || event->type() != QEvent::KeyPress)
        return QComboBox::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const int page = qMax(1, kShownRows - 1);
    switch (key->key()) {
    case Qt::Key_Up:
        moveHighlight(-1);
        return true;
    case Qt::Key_Down:
        moveHighlight(1);
        return true;
    case Qt::Key_PageUp:
        moveHighlight(-page);
        return true;
    case Qt::Key_PageDown:
        moveHighlight(page);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        // With nothing typed they move in the list, as in the stock one; else in the text.
        if (!m_filter->text().isEmpty())
            return false;
        // A step of the whole row count overshoots on purpose, and moveHighlight() clamps it to
        // the first or last row.
        moveHighlight(key->key() == Qt::Key_Home ? -m_found->rowCount() : m_found->rowCount());
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With nothing found the popup stays, for the text to be put right.
        if (m_found->rowCount() > 0)
            pick(m_found->sourceRow(m_matches->currentIndex().row()));
        return true;
    case Qt::Key_Escape:
        // The first Escape clears the text, which brings the whole list back; the next one closes
        // the popup.
        if (m_filter->text().isEmpty())
            hidePopup();
        else
            m_filter->clear();
        return true;
    default:
        return false;
    }
}

} // namespace zentavi
