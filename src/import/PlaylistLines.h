#pragma once
// Cuts a playlist's text into lines: LF, CR LF and a lone CR all end one.

#include <cstddef>
#include <string_view>

namespace zentavi::import {

class PlaylistLines {
  public:
    explicit PlaylistLines(std::string_view text) : m_text(text) {}

    // False at the end; else the next line without its ending, and its number from 1.
    bool next(std::string_view &line, std::size_t &number);

  private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_number = 0;
};

} // namespace zentavi::import
