#include "ChannelEntryModel.h"

namespace zentavi {

ChannelEntryModel::ChannelEntryModel(qsizetype maxShownLength, QObject *parent)
    : QAbstractListModel(parent), m_maxShownLength(maxShownLength) {}

void ChannelEntryModel::setEntries(ChannelEntries entries) {
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

std::string_view ChannelEntryModel::entry(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_entries.size())
        return {};
    return m_entries[static_cast<std::size_t>(row)];
}

QString ChannelEntryModel::shortened(QString entry) const {
    if (m_maxShownLength != kUnlimited && entry.size() > m_maxShownLength)
        return entry.left(m_maxShownLength) + QChar(0x2026);
    return entry;
}

int ChannelEntryModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant ChannelEntryModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_entries.size())
        return {};
    const std::string_view bytes = m_entries[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: {
        // A UTF-16 unit takes at most three bytes of UTF-8 (a pair of them four), so a prefix of
        // four bytes a unit holds more than the cap: a huge line is never decoded whole.
        const std::size_t enough = static_cast<std::size_t>(m_maxShownLength) * 4 + 4;
        if (m_maxShownLength == kUnlimited || bytes.size() <= enough)
            return shortened(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
        return shortened(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(enough)));
    }
    case Qt::EditRole:
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    default:
        return {};
    }
}

} // namespace zentavi
