#pragma once
// The entries of one channel list as a drop-down shows them. Entries are kept exactly as read, in
// the reader's compact form, and made into text only when shown, so a huge list costs about its
// size; a cap on the shown length keeps a freak multi-megabyte line from stalling every repaint.

#include "ChannelEntries.h"

#include <QAbstractListModel>

namespace zentavi {

class ChannelEntryModel : public QAbstractListModel {
    Q_OBJECT
  public:
    static constexpr qsizetype kUnlimited = -1;

    explicit ChannelEntryModel(qsizetype maxShownLength, QObject *parent = nullptr);

    void setEntries(ChannelEntries entries);
    // The entry's bytes as read; empty for a row that is not there.
    std::string_view entry(int row) const;
    const ChannelEntries &entries() const { return m_entries; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

  private:
    QString shortened(QString entry) const;

    qsizetype m_maxShownLength;
    ChannelEntries m_entries;
};

} // namespace zentavi
