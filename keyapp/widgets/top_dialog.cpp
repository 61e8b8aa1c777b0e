// SPDX-License-Identifier: GPL-3.0-or-later
#include "top_dialog.h"

#include <QAbstractTextDocumentLayout>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtMath>
#include <utility>

#include "base/texts.h"
#include "buttons.h"
#include "focus_order.h"

namespace {

// The dialog's top edge sits this far below the top of its parent's window, or of the screen's
// available area.
constexpr int topMargin = 48;

// A request or an invitation is one long hexadecimal word; a label breaks lines only between words and would cut it.
bool hasUnbreakableWord(const QString& text) {
    // Any run of 40 or more non-space characters; built once and shared by all calls.
    static const QRegularExpression longWord(QStringLiteral("\\S{40,}"));
    return longWord.match(text).hasMatch();
}

// Read-only text that breaks between words where it can and inside a word where it must, as tall as its lines.
QTextEdit* wrappingText(const QString& text, QWidget* parent) {
    auto* edit = new QTextEdit(parent);
    edit->setReadOnly(true);
    edit->setFrameShape(QFrame::NoFrame);
    // With the viewport left unfilled, the dialog's background shows through, as it does behind a
    // label.
    edit->viewport()->setAutoFillBackground(false);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    edit->document()->setDocumentMargin(0);
    edit->setPlainText(text);
    // The height follows the laid-out document; qCeil turns a height of 37.2 into 38, so the last
    // line is not clipped.
    QObject::connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, edit,
                     [edit](const QSizeF& size) { edit->setFixedHeight(qCeil(size.height())); });
    return edit;
}

// Takes Enter from an entry before it reaches the dialog's default button, and moves the focus on.
class EnterMovesOn : public QObject {
public:
    // Parented to the entry it filters, so it goes away with the entry.
    EnterMovesOn(QWidget* next, QObject* parent) : QObject(parent), m_next(next) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Only Return and Enter key presses are taken; returning true keeps them from the entry
        // and from the dialog's default button.
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        m_next->setFocus(Qt::TabFocusReason);
        return true;
    }

private:
    QWidget* m_next;
};

}  // namespace

// Works on a copy; "a\r\nb" becomes "a\nb", and a lone "\r" is left as it is.
QString displayText(const QString& text) {
    QString shown = text;
    return shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

TopDialog::TopDialog(QWidget* parent) : QDialog(parent), m_layout(new QVBoxLayout(this)) {
    setModal(true);
    // Title only: a close button comes with an action for it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_layout->setContentsMargins(24, 20, 24, 16);
    m_layout->setSpacing(14);
    // Width stays between 320 and 560; the text labels wrap within it.
    setMinimumWidth(320);
    setMaximumWidth(560);
}

void TopDialog::setCancelAction(std::function<void()> action) {
    m_cancelAction = std::move(action);
    // Changing window flags on a shown window hides it, so both setters belong before the dialog
    // is first shown.
    setWindowFlag(Qt::WindowCloseButtonHint);
}

void TopDialog::setCloseAction(std::function<void()> action) {
    m_closeAction = std::move(action);
    setWindowFlag(Qt::WindowCloseButtonHint);
}

void TopDialog::reject() {
    // QDialog::reject is not called, so Escape leaves the dialog open unless the action closes it.
    if (m_cancelAction) m_cancelAction();
}

void TopDialog::closeEvent(QCloseEvent* event) {
    // The actions close the dialog themselves when they answer.
    event->ignore();
    // The close action takes precedence; without one, the close button behaves like Escape.
    if (m_closeAction)
        m_closeAction();
    else
        reject();
}

void TopDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // std::exchange returns the old value, so tab order and first focus are set once, on the first
    // show only. The focus goes to the first text field, or else to the default button that is
    // enabled and visible.
    if (!std::exchange(m_shown, true)) {
        placeFieldAccessoriesLast(this);
        if (QWidget* field = firstTextField(this))
            field->setFocus();
        else if (QPushButton* button = defaultButton())
            button->setFocus();
    }
    // Placement is redone on every show. For a window at x 100 with width 800, a 400-wide dialog
    // goes to x 300, and 48 below the window's top.
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area = window ? window->geometry() : screen()->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + topMargin);
}

void TopDialog::addTitle(const QString& title) {
    // The same text is the window title, which screen readers announce.
    setWindowTitle(title);
    auto* label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("dialogTitle"));
    QFont font = label->font();
    font.setPointSize(16);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setWordWrap(true);
    m_layout->addWidget(label);
}

void TopDialog::addText(const QString& text, int pointSize) {
    // In this branch pointSize is not applied, and the text is neither centred nor resized.
    if (hasUnbreakableWord(text)) {
        QTextEdit* edit = wrappingText(displayText(text), this);
        edit->setObjectName(QStringLiteral("dialogText"));
        m_layout->addWidget(edit);
        // Each call replaces the accessible description, so the last text added is the one a
        // screen reader gets.
        setAccessibleDescription(edit->toPlainText());
        return;
    }
    auto* label = new QLabel(displayText(text), this);
    label->setObjectName(QStringLiteral("dialogText"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Only a positive size sets the font and centres the text; the default 0 keeps the dialog
    // font, left-aligned.
    if (pointSize > 0) {
        QFont font = label->font();
        font.setPointSize(pointSize);
        label->setFont(font);
        label->setAlignment(Qt::AlignCenter);
    }
    m_layout->addWidget(label);
    setAccessibleDescription(label->text());
}

TopDialog::CancelOk TopDialog::addCancelOkButtons() {
    auto* row = new QHBoxLayout;
    // The stretch pushes both buttons to the right edge, Cancel before OK.
    row->addStretch();
    const CancelOk buttons{makeFlatButton(SharedText::buttonCancel, this),
                           makeRaisedButton(SharedText::buttonOk, this)};
    row->addWidget(buttons.cancel);
    row->addWidget(buttons.ok);
    m_layout->addLayout(row);
    buttons.ok->setDefault(true);
    return buttons;
}

QPushButton* TopDialog::defaultButton() const {
    // Searches all descendants and returns the first match in findChildren order; a hidden or
    // disabled default button is skipped.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isEnabled() && button->isVisibleTo(this)) return button;
    }
    return nullptr;
}

void TopDialog::moveOnEnter(QLineEdit* entry, QWidget* next) {
    // The filter's parent is the entry, so it needs no separate clean-up.
    entry->installEventFilter(new EnterMovesOn(next, entry));
}
