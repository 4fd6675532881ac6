#pragma once
// The entries of one column of a channel list (the names, or the addresses), stored compactly:
// the bytes of all entries one after another, and where each ends. A list of a million short
// lines then costs little more than its bytes, where a string per entry would cost tens of bytes
// each.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace zentavi {

class ChannelEntries {
  public:
    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        const_iterator(const ChannelEntries *entries, std::size_t index)
            : m_entries(entries), m_index(index) {}
        std::string_view operator*() const { return (*m_entries)[m_index]; }
        const_iterator &operator++() {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int) { return {m_entries, m_index++}; }
        difference_type operator-(const const_iterator &other) const {
            return static_cast<difference_type>(m_index) -
                   static_cast<difference_type>(other.m_index);
        }
        bool operator==(const const_iterator &other) const { return m_index == other.m_index; }

      private:
        const ChannelEntries *m_entries = nullptr;
        std::size_t m_index = 0;
    };

    std::size_t size() const { return m_ends.size(); }
    bool empty() const { return m_ends.empty(); }
    std::string_view operator[](std::size_t index) const {
        const std::size_t begin = index == 0 ? 0 : m_ends[index - 1];
        return std::string_view(m_text).substr(begin, m_ends[index] - begin);
    }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void push_back(std::string_view entry);
    // Appends the entry without its carriage returns.
    void pushWithoutCarriageReturns(std::string_view entry);
    void clear();
    // Gives back what growing left unused.
    void shrinkToFit();
    // Bytes held, for the record of what a list costs.
    std::size_t memoryUsed() const {
        return m_text.capacity() + m_ends.capacity() * sizeof(std::uint32_t);
    }

    friend bool operator==(const ChannelEntries &entries, const std::vector<std::string> &strings);

  private:
    std::string m_text;
    std::vector<std::uint32_t> m_ends; // lists are capped well below 4 GiB of text
};

} // namespace zentavi
