#pragma once
// The channels of one list as the list file's UTF-8 text ("name\r\naddress\r\n" each) and where
// each starts: the plan holds every channel once, in the form it is written in, without a
// string per field.

#include <cstddef>
#include <cstdint>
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

    std::size_t size() const { return starts_.size(); }
    bool empty() const { return starts_.empty(); }
    ListRecordView operator[](std::size_t index) const;
    ListRecordView back() const { return (*this)[size() - 1]; }

    // The list file's text in UTF-8: a name line and an address line per channel, with CR LF.
    std::string_view text() const { return text_; }

    std::vector<ListRecord> records() const;
    bool operator==(const ListRecords &other) const { return text_ == other.text_; }

  private:
    std::string text_;
    std::vector<std::uint32_t> starts_; // of each name line; lists are at most 256 MiB
};

} // namespace zentavi::import
