#include "ListRecords.h"

namespace zentavi::import {

namespace {
constexpr std::string_view lineEnd = "\r\n";
}

ListRecords::ListRecords(std::initializer_list<ListRecord> records) {
    for (const ListRecord &record : records)
        add(record.name, record.address);
}

void ListRecords::add(std::string_view name, std::string_view address) {
    starts_.push_back(static_cast<std::uint32_t>(text_.size()));
    text_.append(name).append(lineEnd).append(address).append(lineEnd);
}

void ListRecords::appendToLastAddress(std::string_view more) {
    text_.resize(text_.size() - lineEnd.size());
    text_.append(more).append(lineEnd);
}

ListRecordView ListRecords::operator[](std::size_t index) const {
    const std::size_t start = starts_[index];
    const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : text_.size();
    const std::string_view record = std::string_view(text_).substr(start, end - start);
    const std::size_t nameEnd = record.find(lineEnd);
    return {record.substr(0, nameEnd),
            record.substr(nameEnd + lineEnd.size(),
                          record.size() - nameEnd - 2 * lineEnd.size())};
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
