// SPDX-License-Identifier: GPL-3.0-or-later
#include "notepad_record_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/interaction.h"
#include "base/platform_services.h"
#include "base/texts.h"
#include "base/visible_text.h"
#include "card_utils/user_action.h"
#include "copy_text/copy_text.h"
#include "notepad_dialogs.h"
#include "notepad_edits.h"
#include "notepad_widgets.h"
#include "widgets/app_bar.h"
#include "widgets/buttons.h"
#include "widgets/entry_field.h"
#include "widgets/focus_order.h"
#include "widgets/theme.h"

namespace {

const EyeTexts revealTexts{QStringLiteral("Показать"), QStringLiteral("Скрыть")};
const QString openText = QStringLiteral("Перейти");
const QString copyText = QStringLiteral("Копировать");
// Cap on the height of a text area, in lines.
constexpr int maxTextLines = 6;

// A text area as tall as its text, up to a few lines; it scrolls past that.
void fitToText(QPlainTextEdit* edit) {
    // A ten-line value is clamped to 6, and an empty one still gets room for 1.
    const int lines = qBound(1, edit->document()->lineCount(), maxTextLines);
    const int margins = static_cast<int>(edit->document()->documentMargin() * 2) + edit->frameWidth() * 2;
    // For example, with 3 lines, a line spacing of 18, a document margin of 4 and a frame of 1: 54
    // + 8 + 2 + 4 = 68 pixels.
    edit->setFixedHeight(lines * edit->fontMetrics().lineSpacing() + margins + 4);
}

}  // namespace

// An existing record opens read-only and a new one opens for editing; all edits go to the copy
// m_working.
NotepadRecordPage::NotepadRecordPage(ScreenContext screen, CopyText& copyText, const NotepadRecord& record,
                                     NotepadRecordMode mode, Closed onClosed, QWidget* parent)
    : QWidget(parent),
      m_screen(screen),
      m_copyText(copyText),
      m_mode(mode),
      m_working(record),
      m_onClosed(std::move(onClosed)),
      m_editing(mode == NotepadRecordMode::ModeRecCreate) {
    setObjectName(QStringLiteral("notepadRecordPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_appBar = new AppBar(
        QStringLiteral("Запись"), [this] { leave(); }, nullptr, this);
    layout->addWidget(m_appBar);
    if (mode == NotepadRecordMode::ModeRecEdit) {
        m_editButton = m_appBar->addActionButton(IconGlyph::edit, QStringLiteral("Редактировать"));
        connect(m_editButton, &QToolButton::clicked, this, [this] { setEditing(true); });
        m_deleteButton = m_appBar->addActionButton(IconGlyph::deleteBin, QStringLiteral("Удалить запись"));
        connect(m_deleteButton, &QToolButton::clicked, this, [this] {
            // A deletion closes with nullopt, while cancel and back close with an empty record and
            // OK with m_working, so onClosed can tell the three apart.
            if (answeredYes(m_screen.card.ui, QStringLiteral("Удалить запись?"))) close(std::nullopt);
        });
    }

    m_frame = addFieldsFrame(this, layout);
    connect(m_frame.add, &QToolButton::clicked, this, &NotepadRecordPage::askNewField);
    connect(m_frame.cancel, &QPushButton::clicked, this, [this] { close(NotepadRecord{}); });
    connect(m_frame.ok, &QPushButton::clicked, this, &NotepadRecordPage::confirm);

    for (const NotepadRecordField& field : m_working.fields) addRow(field);
    setEditing(m_editing);
}

// The one-line entries, used only for secret fields, are wiped before the page goes.
NotepadRecordPage::~NotepadRecordPage() {
    for (const Row& row : m_rows) {
        if (row.line) wipeEntry(row.line);
    }
}

void NotepadRecordPage::addRow(const NotepadRecordField& field) {
    Row row;
    row.widget = m_frame.addRow();
    auto* layout = new QVBoxLayout(row.widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* caption = new QLabel(field.name, row.widget);
    QFont captionFont = caption->font();
    captionFont.setWeight(QFont::DemiBold);
    caption->setFont(captionFont);
    layout->addWidget(caption);

    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    QWidget* editor = nullptr;
    // Secret values get a one-line entry, whose echo mode the eye button can mask; other types get
    // a multi-line area.
    if (field.type == NotepadColumnType::TypeSecret) {
        row.line = new QLineEdit(field.value, row.widget);
        connect(row.line, &QLineEdit::textEdited, this, [this] { m_changed = true; });
        editor = row.line;
    } else {
        row.text = new QPlainTextEdit(row.widget);
        row.text->setPlainText(field.value);
        row.text->setTabChangesFocus(true);
        // Framed like the one-line entries beside it.
        row.text->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid palette(text); border-radius: 4px; }"
                                               "QPlainTextEdit:focus { border: 2px solid %1; }")
                                    .arg(ThemeColor::teal.name()));
        fitToText(row.text);
        // Connected after setPlainText, so the initial fill neither marks a change nor refits
        // twice.
        connect(row.text, &QPlainTextEdit::textChanged, this, [this, text = row.text] {
            m_changed = true;
            fitToText(text);
        });
        editor = row.text;
    }
    editor->setAccessibleName(field.name);
    // The caption's buddy is the editor, so the label's shortcut focuses the value.
    caption->setBuddy(editor);
    line->addWidget(editor, 1);

    QWidget* rowWidget = row.widget;
    if (field.type == NotepadColumnType::TypeSecret) {
        row.eye = makeEyeButton(row.line, revealTexts, row.widget);
        fitRowButton(row.eye);
        // fieldButton finds each row button by the object name set here.
        row.eye->setObjectName(revealTexts.show);
        line->addWidget(row.eye);
    } else if (field.type == NotepadColumnType::TypeURL) {
        row.open = makeRowButton(IconGlyph::arrowForward, openText, row.widget);
        row.open->setObjectName(openText);
        connect(row.open, &QToolButton::clicked, this,
                [this, rowWidget] { m_screen.card.platform.openUrl(valueText(rowOf(rowWidget))); });
        line->addWidget(row.open);
    } else {
        line->addWidget(makeButtonSpace(row.widget));
    }
    row.copy = makeRowButton(IconGlyph::contentCopy, copyText, row.widget);
    row.copy->setObjectName(copyText);
    // The clipboard plug-in marks every copy as a secret, so no clipboard history keeps it; a secret field's value
    // also leaves the clipboard again after the delay the settings give.
    connect(row.copy, &QToolButton::clicked, this, [this, rowWidget, secret = row.line != nullptr] {
        const QString value = valueText(rowOf(rowWidget));
        if (secret)
            m_copyText.setCopySecret(value, std::chrono::seconds(m_screen.applSettings.clipboardClearSeconds));
        else
            m_copyText.setCopyText(value);
    });
    line->addWidget(row.copy);
    row.remove = makeRowButton(IconGlyph::deleteBin, SharedText::buttonDelete, row.widget);
    row.remove->setObjectName(SharedText::buttonDelete);
    connect(row.remove, &QToolButton::clicked, this, [this, rowWidget] { deleteField(rowWidget); });
    line->addWidget(row.remove);
    // This spacer stands in for the remove button on the title row while editing, so the buttons
    // line up.
    row.removeSpace = makeButtonSpace(row.widget);
    line->addWidget(row.removeSpace);
    layout->addLayout(line);

    row.problem = makeProblemLabel(editor, row.widget);
    layout->addWidget(row.problem);
    m_rows.append(row);
}

int NotepadRecordPage::rowOf(const QWidget* rowWidget) const {
    for (int index = 0; index < m_rows.size(); ++index) {
        if (m_rows[index].widget == rowWidget) return index;
    }
    // -1 when the widget is no longer in m_rows.
    return -1;
}

QWidget* NotepadRecordPage::valueEditor(int field) const {
    const Row& row = m_rows.at(field);
    // Each row has exactly one editor: the line for secrets, the text area otherwise.
    return row.line ? static_cast<QWidget*>(row.line) : row.text;
}

QString NotepadRecordPage::valueText(int field) const {
    const Row& row = m_rows.at(field);
    return row.line ? row.line->text() : row.text->toPlainText();
}

bool NotepadRecordPage::isRevealed(int field) const {
    const Row& row = m_rows.at(field);
    // Only secret rows can be revealed; the rest always report false.
    return row.line && row.line->echoMode() == QLineEdit::Normal;
}

QLabel* NotepadRecordPage::problemLabel(int field) const { return m_rows.at(field).problem; }

QToolButton* NotepadRecordPage::fieldButton(int field, const QString& name) const {
    return m_rows.at(field).widget->findChild<QToolButton*>(name);
}

void NotepadRecordPage::setEditing(bool on) {
    m_editing = on;
    if (m_editButton) m_appBar->setHighlighted(m_editButton, on);
    for (int index = 0; index < m_rows.size(); ++index) {
        const Row& row = m_rows[index];
        // Read mode disables only the editors; the copy, open and eye buttons stay usable.
        valueEditor(index)->setEnabled(on);
        // The first field is the record's title and stays.
        row.remove->setVisible(on && index > 0);
        row.removeSpace->setVisible(on && index == 0);
    }
    m_frame.add->setVisible(on);
}

void NotepadRecordPage::maskSecrets() {
    for (Row& row : m_rows) {
        // Every secret entry is set back to hidden, the eye button's text included.
        if (row.line) setSecretShown(row.line, row.eye, revealTexts, false);
    }
}

void NotepadRecordPage::askNewField() {
    // The proposed name is derived from the current field count.
    auto* dialog = new FieldDialog(proposedFieldName(fieldCount()), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const NotepadRecordField field = dialog->field();
        m_working.fields.append(field);
        addRow(field);
        // setEditing(true) applies the edit-mode visibility to the new row's buttons and editor.
        setEditing(true);
        m_changed = true;
        placeFieldAccessoriesLast(this);
        valueEditor(fieldCount() - 1)->setFocus();
        m_frame.scrollToEnd();
    });
    dialog->open();
}

void NotepadRecordPage::deleteField(QWidget* rowWidget) {
    const int index = rowOf(rowWidget);
    // Ignores the title row (0) and a widget that is no longer found (-1).
    if (index <= 0) return;
    // A still-empty field of a new record goes without a question; any other needs a yes.
    const bool emptyNewField = m_mode == NotepadRecordMode::ModeRecCreate && valueText(index).isEmpty();
    if (!emptyNewField && !answeredYes(m_screen.card.ui, QStringLiteral("Удалить поле?"))) return;
    // The secret entry is wiped before its row is dropped, as the destructor does for the rest.
    if (m_rows[index].line) wipeEntry(m_rows[index].line);
    m_rows.removeAt(index);
    m_working.fields.removeAt(index);
    rowWidget->hide();
    rowWidget->deleteLater();
    m_changed = true;
}

void NotepadRecordPage::confirm() {
    // In read mode OK changes nothing and closes as a cancel would.
    if (!m_editing) {
        close(NotepadRecord{});
        return;
    }
    // The first field is the record's title, a line of the table's list.
    const QString titleProblem = m_rows.isEmpty() ? QString()
                                 : valueText(0).isEmpty() ? QStringLiteral("Первое поле не может быть пустым")
                                                          : nameProblem(valueText(0));
    if (!titleProblem.isEmpty()) {
        m_rows.first().problem->setText(titleProblem);
        m_rows.first().problem->show();
        valueEditor(0)->setFocus();
        return;
    }
    // Values are copied by index, which relies on m_rows and m_working.fields staying aligned.
    for (int index = 0; index < m_rows.size(); ++index) m_working.fields[index].value = valueText(index);
    close(m_working);
}

bool NotepadRecordPage::mayDiscardChanges() {
    return answeredYes(m_screen.card.ui, QStringLiteral("Удалить внесённые изменения в запись?"));
}

void NotepadRecordPage::leave() {
    if (m_changed && !mayDiscardChanges()) return;
    // The empty record tells onClosed that nothing is to be stored.
    close(NotepadRecord{});
}

void NotepadRecordPage::close(const std::optional<NotepadRecord>& result) {
    // Runs only once; the secrets are masked and the result handed over before the page is popped.
    if (std::exchange(m_closed, true)) return;
    maskSecrets();
    m_onClosed(result);
    m_screen.navigator.pop();
}

void NotepadRecordPage::hideEvent(QHideEvent* event) {
    // Hiding the page, as when another page is pushed over it, masks every revealed secret.
    maskSecrets();
    QWidget::hideEvent(event);
}

void NotepadRecordPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Secrets are also masked when the window loses activation.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) maskSecrets();
}
