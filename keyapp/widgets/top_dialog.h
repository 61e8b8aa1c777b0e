// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <functional>

class QBoxLayout;
class QLineEdit;
class QPushButton;

// The frame every shared dialog uses: a modal dialog near the top of its window that the back action (Escape, the
// window's close button) does not close unless the dialog names a cancelling action for it. A dialog the close
// button cannot close shows none. It opens with the focus in its first field, if it has one; Tab visits the fields
// before their eye buttons; Enter presses the focused button, and elsewhere the default one. Its title and text are
// what it tells a screen reader.
class TopDialog : public QDialog {
    Q_OBJECT
public:
    explicit TopDialog(QWidget* parent);

    // Escape and the close button run the cancelling action; without one they do nothing.
    void reject() override;

protected:
    void setCancelAction(std::function<void()> action);
    // The window's close button alone, where its only answer is one that Escape must not give.
    void setCloseAction(std::function<void()> action);
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    QBoxLayout* contentLayout() const { return m_layout; }
    void addTitle(const QString& title);
    void addText(const QString& text, int pointSize = 0);
    // The row of the refusing "Отмена" and the confirming "ОК" on its right; "ОК" is the default button.
    struct CancelOk {
        QPushButton* cancel;
        QPushButton* ok;
    };
    CancelOk addCancelOkButtons();
    // Enter in the entry moves on to next instead of pressing the default button: a field that is not the last.
    void moveOnEnter(QLineEdit* entry, QWidget* next);

private:
    QPushButton* defaultButton() const;

    QBoxLayout* m_layout;
    std::function<void()> m_cancelAction;
    std::function<void()> m_closeAction;
    bool m_shown = false;
};

// Texts carry "\r\n" line breaks; labels want plain "\n".
QString displayText(const QString& text);
