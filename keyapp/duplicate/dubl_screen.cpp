// SPDX-License-Identifier: GPL-3.0-or-later
#include "dubl_screen.h"

// m_flows is declared after m_screen, m_notepad and m_copyText, so it is built from those members;
// the lambda sends clipboard text to m_copyText, and the empty waitForDevice selects the message
// dialog.
DublScreen::DublScreen(ScreenContext screen, NotepadCopy notepad)
    : m_screen(screen),
      m_notepad(std::move(notepad)),
      m_copyText(screen.messenger),
      m_flows{m_screen.card.ui,
              m_screen.card.platform,
              m_screen.messenger,
              m_screen.card.groupList,
              m_notepad,
              [this](const QString& text) { m_copyText.setCopyText(text); },
              {},
              m_screen.card.pause} {}
