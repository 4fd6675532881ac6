/*
 * Walks the text once by a moving offset, giving out views into it, so the text must outlive them.
 */
#include "PlaylistLines.h"

namespace zentavi::import {

bool PlaylistLines::next(std::string_view &line, std::size_t &number) {
    if (m_pos >= m_text.size())
        return false;
    const std::size_t end = m_text.find_first_of("\r\n", m_pos);
    if (end == std::string_view::npos) {
        line = m_text.substr(m_pos);
        m_pos = m_text.size();
    } else {
        line = m_text.substr(m_pos, end - m_pos);
        m_pos = end + 1;
        // Taken as two endings, CR LF would add an empty line and shift later numbers.
        if (m_text[end] == '\r' && m_pos < m_text.size() && m_text[m_pos] == '\n')
            ++m_pos;
    }
    number = ++m_number;
    return true;
}

} // namespace zentavi::import
