/*
 * Appends channels to large text blocks and finds them again by block number and start. No lengths
 * are stored: operator[] works out a record's end from the next record's start and its fields from
 * the line ends, which is why neither field may hold a line break. New records go only to the last
 * block.
 */
#include "ListRecords.h"

#include <algorithm>

namespace zentavi::import {

namespace {
constexpr std::string_view lineEnd = "\r\n";
constexpr std::size_t blockBytes = std::size_t{1} << 20;
} // namespace

ListRecords::ListRecords(std::initializer_list<ListRecord> records) {
    for (const ListRecord &record : records)
        add(record.name, record.address);
}

void ListRecords::add(std::string_view name, std::string_view address) {
    const std::size_t bytes = name.size() + address.size() + 2 * lineEnd.size();
    // The room is checked for the whole record, so the append below never has to reallocate the
    // block. A record longer than 1 MiB gets a block of just its size.
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < bytes) {
        m_blocks.emplace_back().reserve(std::max(blockBytes, bytes));
    }
    std::string &block = m_blocks.back();
    m_records.push_back({static_cast<std::uint32_t>(m_blocks.size() - 1),
                         static_cast<std::uint32_t>(block.size())});
    block.append(name).append(lineEnd).append(address).append(lineEnd);
}

void ListRecords::appendToLastAddress(std::string_view more) {
    // Within its block, or moved with its channel to a block of its own.
    std::string &block = m_blocks[m_records.back().block];
    // The line end is reused, so the line grows by more.size() alone. There must be a last record.
    if (block.capacity() - block.size() < more.size()) {
        const ListRecordView last = back();
        // Copied before the block is cut, because the views point into it. The room left was too
        // small, so add opens a new block; the old one may be left empty, and pieces skips it.
        const std::string name(last.name);
        std::string address(last.address);
        address.append(more);
        block.resize(m_records.back().start);
        m_records.pop_back();
        add(name, address);
        return;
    }
    block.resize(block.size() - lineEnd.size());
    block.append(more).append(lineEnd);
}

// The index is not checked. For "A\r\nudp\r\n", 8 bytes, the name ends at 1 and the address has 8
// - 1 - 4 = 3 bytes.
ListRecordView ListRecords::operator[](std::size_t index) const {
    const Place place = m_records[index];
    const std::string &block = m_blocks[place.block];
    const std::size_t end =
        index + 1 < m_records.size() && m_records[index + 1].block == place.block
            ? m_records[index + 1].start
            : block.size();
    const std::string_view record = std::string_view(block).substr(place.start, end - place.start);
    const std::size_t nameEnd = record.find(lineEnd);
    return {record.substr(0, nameEnd),
            record.substr(nameEnd + lineEnd.size(), record.size() - nameEnd - 2 * lineEnd.size())};
}

std::vector<std::string_view> ListRecords::pieces() const {
    std::vector<std::string_view> pieces;
    for (const std::string &block : m_blocks)
        if (!block.empty())
            pieces.emplace_back(block);
    return pieces;
}

std::vector<ListRecord> ListRecords::records() const {
    std::vector<ListRecord> records;
    records.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) {
        const ListRecordView record = (*this)[i];
        records.push_back({std::string(record.name), std::string(record.address)});
    }
    return records;
}

} // namespace zentavi::import
