// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <array>

#include "dubl_screen.h"

class AppBar;
class EntryField;
class GradientButton;

// "Сделать дубликат": the main device's PUK and PIN and the duplicate's, then the direct duplicate; closes after a
// success. The backup page opens after a hidden sequence of taps: the title, "PUK дубля ВИРЕЛ", the title,
// "PUK дубля ВИРЕЛ", the title.
class DublCardPage : public QWidget {
    Q_OBJECT
public:
    DublCardPage(ScreenContext screen, NotepadCopy notepad, QWidget* parent = nullptr);

    // In the page's order: the main device's PUK and PIN, the duplicate's PUK and PIN.
    EntryField* field(int index) const { return m_fields.at(static_cast<size_t>(index)); }
    GradientButton* okButton() const { return m_ok; }
    AppBar* titleBar() const { return m_titleBar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int titleTap = -1;
    static constexpr int otherTap = -2;

    void confirm();
    // One tap of the entrance sequence: the title, a field's index or anything else.
    void tap(int target);

    DublScreen m_dubl;
    AppBar* m_titleBar;
    std::array<EntryField*, 4> m_fields{};
    GradientButton* m_ok;
    int m_entranceStep = 0;
    bool m_busy = false;
};
