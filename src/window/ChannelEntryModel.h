#pragma once
// The entries of one channel list as a drop-down shows them. Entries are kept exactly as read;
// a cap on the shown length keeps a freak multi-megabyte line from stalling every repaint.

#include <QAbstractListModel>
#include <QStringList>

namespace zentavi {

class ChannelEntryModel : public QAbstractListModel {
    Q_OBJECT
  public:
    static constexpr qsizetype kUnlimited = -1;

    explicit ChannelEntryModel(qsizetype maxShownLength, QObject *parent = nullptr);

    void setEntries(QStringList entries);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

  private:
    qsizetype m_maxShownLength;
    QStringList m_entries;
};

} // namespace zentavi
