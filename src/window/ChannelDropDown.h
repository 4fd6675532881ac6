#pragma once
// The channel drop-down: pick-only, with a popup of its own where typing narrows the list.
// The popup lists the source rows through a model of its own, so filtering never touches the
// combo's model or current index; a pick goes the way a mouse choice does (activated).

#include "ChannelSearch.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string_view>
#include <vector>

class QFrame;
class QLineEdit;
class QListView;

namespace zentavi {

class ChannelEntryModel;

// The rows the popup shows: every source row, or the matches best first.
class FoundRowsModel : public QAbstractListModel {
    Q_OBJECT
  public:
    FoundRowsModel(const ChannelEntryModel *source, QObject *parent);
    // What is on a channel of that name now, shown dimmed after it; empty for nothing.
    using ProgrammeLookup = std::function<QString(std::string_view name)>;
    static constexpr int ProgrammeRole = Qt::UserRole + 1;
    void setProgrammeLookup(ProgrammeLookup lookup) { m_programme = std::move(lookup); }
    // nullptr: every row in list order.
    void showRows(const std::vector<std::uint32_t> *rows);
    int sourceRow(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

  private:
    QString programme(int sourceRow) const;

    const ChannelEntryModel *m_source;
    ProgrammeLookup m_programme;
    std::vector<std::uint32_t> m_rows;
    bool m_all = true;
};

class ChannelDropDown : public QComboBox {
    Q_OBJECT
  public:
    ChannelDropDown(ChannelEntryModel *model, QWidget *parent);
    ~ChannelDropDown() override;

    void showPopup() override;
    void hidePopup() override;

    // Each row shows what is on after the channel's name (and says it to a screen reader).
    void setProgrammeLookup(FoundRowsModel::ProgrammeLookup lookup);
    // The guide changed: the rows shown are drawn again.
    void programmesChanged();

    QLineEdit *filterLine() const { return m_filter; }
    QListView *matchList() const { return m_matches; }
    bool popupShown() const;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void indexNames();
    const ChannelSearchIndex &index();
    void filter(const QString &text);
    void moveHighlight(int steps);
    void pick(int row);

    ChannelEntryModel *m_model;
    FoundRowsModel *m_found;
    QFrame *m_popup;
    QLineEdit *m_filter;
    QListView *m_matches;
    // Built off the window's thread when a list is loaded; waited for on the first key.
    std::shared_future<std::shared_ptr<const ChannelSearchIndex>> m_pendingIndex;
    std::shared_ptr<const ChannelSearchIndex> m_index;
    std::unique_ptr<ChannelFinder> m_finder;
};

} // namespace zentavi
