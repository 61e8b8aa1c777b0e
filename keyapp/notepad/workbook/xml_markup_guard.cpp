// SPDX-License-Identifier: GPL-3.0-or-later
#include "xml_markup_guard.h"

XmlMarkupGuard::XmlMarkupGuard(int maxAttributes, int maxTokenBytes)
    : m_maxAttributes(maxAttributes), m_maxTokenBytes(maxTokenBytes) {}

// State is kept between calls, so a tag, comment or quoted value cut at a chunk's end goes on in
// the next chunk. Each byte counts toward the current token, text between tags included, so one
// endless text is refused as tooLong.
XmlMarkupGuard::Problem XmlMarkupGuard::scan(const char* bytes, qsizetype size) {
    for (qsizetype index = 0; index < size; ++index) {
        const char character = bytes[index];
        if (++m_tokenBytes > m_maxTokenBytes) return Problem::tooLong;
        switch (m_state) {
            case State::text:
                if (character == '<') {
                    m_state = State::markupStart;
                    // The count restarts at the "<", which has already been counted.
                    m_tokenBytes = 1;
                }
                break;
            case State::markupStart:
                startMarkup(character);
                break;
            case State::bang:
                // In a document whose type is not declared, "<!" opens a comment or a CDATA section only.
                if (character == '-')
                    m_state = State::bangDash;
                else if (character == '[')
                    m_state = State::characterData;
                else
                    return Problem::documentType;
                break;
            case State::bangDash:
                // The byte after "<!-" is taken as the comment's second dash without being
                // checked; the parser judges it.
                m_state = State::comment;
                break;
            case State::tag:
                if (character == '"' || character == '\'') {
                    m_quote = character;
                    m_state = State::quoted;
                } else if (character == '=' && ++m_attributes > m_maxAttributes) {
                    return Problem::tooManyAttributes;
                } else if (character == '>') {
                    m_state = State::text;
                    m_tokenBytes = 0;
                }
                break;
            case State::quoted:
                // Only the quote that opened the value closes it, so "'" inside a "..." value is
                // plain content.
                if (character == m_quote) m_state = State::tag;
                break;
            case State::comment:
            case State::characterData:
            case State::instruction:
                if (closes(character)) {
                    m_state = State::text;
                    m_tokenBytes = 0;
                } else {
                    // The last two bytes are kept, so that closes() can see "--", "]]" or "?"
                    // before a ">".
                    m_before[0] = m_before[1];
                    m_before[1] = character;
                }
                break;
        }
    }
    return Problem::none;
}

void XmlMarkupGuard::startMarkup(char character) {
    // Clearing the history keeps bytes from earlier markup out of the check, so "<?>" and "<!-->"
    // do not close at once.
    m_before[0] = m_before[1] = 0;
    if (character == '!') {
        m_state = State::bang;
    } else if (character == '?') {
        m_state = State::instruction;
    } else {
        // Anything else, end tags included, is read as a tag, with its attribute count starting at
        // zero.
        m_state = State::tag;
        m_attributes = 0;
    }
}

bool XmlMarkupGuard::closes(char character) const {
    if (character != '>') return false;
    switch (m_state) {
        case State::comment:
            return m_before[0] == '-' && m_before[1] == '-';
        case State::characterData:
            return m_before[0] == ']' && m_before[1] == ']';
        // Only an instruction reaches this branch, so "?>" closes it.
        default:
            return m_before[1] == '?';
    }
}
