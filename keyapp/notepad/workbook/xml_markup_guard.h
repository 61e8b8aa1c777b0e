// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// Looks at a part's bytes before the XML parser does. The parser hands over a text or a start tag only whole and
// checks an element's attributes against each other pair by pair, so a part of one endless text, or of one element
// with a hundred thousand attributes, would cost memory or time far beyond its size. The guard needs only the
// delimiters, which are ASCII in every encoding a part may use; the parser still judges whether the XML is right.
class XmlMarkupGuard {
public:
    enum class Problem { none, tooManyAttributes, tooLong, documentType };

    XmlMarkupGuard(int maxAttributes, int maxTokenBytes);

    // The next bytes of the part, in order. The first problem found, or none.
    Problem scan(const char* bytes, qsizetype size);

private:
    enum class State { text, markupStart, bang, bangDash, tag, quoted, comment, characterData, instruction };

    // Where the markup that starts at '<' goes with its second character.
    void startMarkup(char character);
    // Whether character closes the comment, CDATA section or instruction being read.
    bool closes(char character) const;

    const int m_maxAttributes;
    const int m_maxTokenBytes;
    State m_state = State::text;
    char m_quote = 0;
    int m_attributes = 0;
    int m_tokenBytes = 0;
    // The two characters before the current one inside a comment, CDATA section or instruction.
    char m_before[2] = {};
};
