#include "ChannelEntryModel.h"

namespace zentavi {

ChannelEntryModel::ChannelEntryModel(qsizetype maxShownLength, QObject *parent)
    : QAbstractListModel(parent), m_maxShownLength(maxShownLength) {}

void ChannelEntryModel::setEntries(QStringList entries) {
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int ChannelEntryModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant ChannelEntryModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const QString &entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (m_maxShownLength != kUnlimited && entry.size() > m_maxShownLength)
            return QString(entry.left(m_maxShownLength) + QChar(0x2026));
        return entry;
    case Qt::EditRole:
        return entry;
    default:
        return {};
    }
}

} // namespace zentavi
