#pragma once
// The channels of one list as the list file's UTF-8 text ("name\r\naddress\r\n" each) and where
// each starts: the plan holds every channel once, in the form it is written in, without a
// string per field. The text is kept in blocks, so that a large list grows without copying
// itself; a channel never spans two blocks.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zentavi::import {

struct ListRecord {
    std::string name;    // UTF-8
    std::string address; // UTF-8
    bool operator==(const ListRecord &) const = default;
};

struct ListRecordView {
    std::string_view name;
    std::string_view address;
};

class ListRecords {
  public:
    ListRecords() = default;
    ListRecords(std::initializer_list<ListRecord> records);

    // name and address hold no line break.
    void add(std::string_view name, std::string_view address);
    // Lengthens the last channel's address line.
    void appendToLastAddress(std::string_view more);

    std::size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }
    ListRecordView operator[](std::size_t index) const;
    ListRecordView back() const { return (*this)[size() - 1]; }

    // The list file's text in UTF-8, in order: a name line and an address line per channel,
    // each ending in CR LF. Each piece ends at the end of a channel.
    std::vector<std::string_view> pieces() const;

    std::vector<ListRecord> records() const;
    bool operator==(const ListRecords &other) const { return records() == other.records(); }

  private:
    struct Place {
        std::uint32_t block;
        std::uint32_t start;
    };
    std::vector<std::string> m_blocks;
    std::vector<Place> m_records;
};

} // namespace zentavi::import
