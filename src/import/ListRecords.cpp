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
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < bytes) {
        blocks_.emplace_back().reserve(std::max(blockBytes, bytes));
    }
    std::string &block = blocks_.back();
    records_.push_back(
        {static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(block.size())});
    block.append(name).append(lineEnd).append(address).append(lineEnd);
}

void ListRecords::appendToLastAddress(std::string_view more) {
    // Within its block, or moved with its channel to a block of its own.
    std::string &block = blocks_[records_.back().block];
    if (block.capacity() - block.size() < more.size()) {
        const ListRecordView last = back();
        const std::string name(last.name);
        std::string address(last.address);
        address.append(more);
        block.resize(records_.back().start);
        records_.pop_back();
        add(name, address);
        return;
    }
    block.resize(block.size() - lineEnd.size());
    block.append(more).append(lineEnd);
}

ListRecordView ListRecords::operator[](std::size_t index) const {
    const Place place = records_[index];
    const std::string &block = blocks_[place.block];
    const std::size_t end = index + 1 < records_.size() && records_[index + 1].block == place.block
                                ? records_[index + 1].start
                                : block.size();
    const std::string_view record = std::string_view(block).substr(place.start, end - place.start);
    const std::size_t nameEnd = record.find(lineEnd);
    return {record.substr(0, nameEnd),
            record.substr(nameEnd + lineEnd.size(), record.size() - nameEnd - 2 * lineEnd.size())};
}

std::vector<std::string_view> ListRecords::pieces() const {
    std::vector<std::string_view> pieces;
    for (const std::string &block : blocks_)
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
