// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "copy_text/copy_text.h"
#include "dubl_flows.h"
#include "widgets/screen_context.h"

// What the duplicate screens share: the shell's screen context, the notepad's routines and the clipboard, from which
// each screen makes the flows' context.
class DublScreen {
public:
    DublScreen(ScreenContext screen, NotepadCopy notepad);

    ScreenContext& screen() { return m_screen; }
    const NotepadCopy& notepad() const { return m_notepad; }
    DublContext& flows() { return m_flows; }

private:
    ScreenContext m_screen;
    NotepadCopy m_notepad;
    CopyText m_copyText;
    DublContext m_flows;
};
