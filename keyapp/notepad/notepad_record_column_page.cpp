// SPDX-License-Identifier: GPL-3.0-or-later
#include "notepad_record_column_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "base/interaction.h"
#include "base/texts.h"
#include "card_utils/user_action.h"
#include "notepad_dialogs.h"
#include "notepad_template.h"
#include "notepad_widgets.h"
#include "widgets/app_bar.h"
#include "widgets/buttons.h"
#include "widgets/entry_field.h"
#include "widgets/focus_order.h"
#include "widgets/theme.h"

// The template is copied, so edits stay local until OK stores them through setDefaultRecord.
NotepadRecordColumnPage::NotepadRecordColumnPage(ScreenContext screen, const NotepadRecord& recordTemplate,
                                                 QWidget* parent)
    : QWidget(parent), m_screen(screen), m_template(recordTemplate) {
    setObjectName(QStringLiteral("notepadRecordColumnPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(
        QStringLiteral("Шаблон записи"), [this] { leave(); }, nullptr, this));

    m_frame = addFieldsFrame(this, layout);
    connect(m_frame.add, &QToolButton::clicked, this, &NotepadRecordColumnPage::addField);
    // Cancel pops without asking, even with changes; m_closed turns a later leave into a no-op.
    connect(m_frame.cancel, &QPushButton::clicked, this, [this] {
        m_closed = true;
        m_screen.navigator.pop();
    });
    connect(m_frame.ok, &QPushButton::clicked, this, &NotepadRecordColumnPage::confirm);

    // Only index 0, the title, gets the fixed type label.
    for (int index = 0; index < m_template.fields.size(); ++index) addRow(m_template.fields[index], index == 0);
}

void NotepadRecordColumnPage::addRow(const NotepadRecordField& field, bool first) {
    Row row;
    row.widget = m_frame.addRow();
    auto* layout = new QVBoxLayout(row.widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* line = new QHBoxLayout;
    row.name = new QLineEdit(field.name, row.widget);
    row.name->setAccessibleName(SharedText::fieldName);
    row.name->setPlaceholderText(SharedText::fieldName);
    // textEdited fires only on user edits, so filling the line from the template does not count as
    // a change.
    connect(row.name, &QLineEdit::textEdited, this, [this] { m_changed = true; });
    line->addWidget(row.name, 1);
    QWidget* rowWidget = row.widget;
    if (!first) {
        row.type = makeTypeChoice(field.type, row.widget);
        connect(row.type, qOverload<int>(&QComboBox::activated), this, [this] { m_changed = true; });
        line->addWidget(row.type);
        row.remove = makeRowButton(IconGlyph::deleteBin, SharedText::buttonDelete, row.widget);
        // The row is found by its widget at click time, because earlier removals shift indexes.
        connect(row.remove, &QToolButton::clicked, this, [this, rowWidget] { removeField(rowWidget); });
        line->addWidget(row.remove);
    } else {
        // The title keeps its type: the label stands where the others have their choice.
        auto* type = new QLabel(columnTypeLabel(field.type), row.widget);
        type->setIndent(6);
        // As wide as the others' choice, so the names line up.
        const std::unique_ptr<QComboBox> probe(makeTypeChoice(field.type, nullptr));
        type->setFixedWidth(probe->sizeHint().width());
        line->addWidget(type);
        line->addWidget(makeButtonSpace(row.widget));
    }
    layout->addLayout(line);
    row.problem = makeProblemLabel(row.name, row.widget);
    layout->addWidget(row.problem);
    m_rows.append(row);
}

void NotepadRecordColumnPage::addField() {
    const NotepadRecordField field;
    m_template.fields.append(field);
    // The new row is treated as the title only when the template had no fields at all.
    addRow(field, m_rows.isEmpty());
    m_changed = true;
    placeFieldAccessoriesLast(this);
    m_rows.last().name->setFocus();
    m_frame.scrollToEnd();
}

void NotepadRecordColumnPage::removeField(QWidget* rowWidget) {
    // The search starts at 1, so the title row is never removed; m_rows and m_template.fields are
    // removed at the same index to stay aligned.
    for (int index = 1; index < m_rows.size(); ++index) {
        if (m_rows[index].widget != rowWidget) continue;
        m_rows.removeAt(index);
        m_template.fields.removeAt(index);
        // The row is hidden at once and deleted later, because this runs from a click on that
        // row's own button.
        rowWidget->hide();
        rowWidget->deleteLater();
        m_changed = true;
        return;
    }
}

void NotepadRecordColumnPage::confirm() {
    // With nothing changed, OK just leaves without storing.
    if (!m_changed) {
        m_closed = true;
        m_screen.navigator.pop();
        return;
    }
    bool valid = true;
    // Every row is checked so that every empty name gets its message; with rows 2 and 4 empty,
    // both show a message and focus goes to row 2.
    for (const Row& row : m_rows) {
        const bool empty = row.name->text().isEmpty();
        row.problem->setText(empty ? QStringLiteral("Поле не может быть пустым") : QString());
        row.problem->setVisible(empty);
        if (empty && valid) row.name->setFocus();
        valid = valid && !empty;
    }
    if (!valid) return;
    for (int index = 0; index < m_rows.size(); ++index) {
        NotepadRecordField& field = m_template.fields[index];
        field.name = m_rows[index].name->text();
        // The title row has no type choice, so its type stays as in the template.
        if (m_rows[index].type) field.type = chosenType(m_rows[index].type);
    }
    // This is the template NotepadPage::add reads for each new record.
    setDefaultRecord(m_screen.settings, m_template);
    m_closed = true;
    m_screen.navigator.pop();
}

bool NotepadRecordColumnPage::mayDiscardChanges() {
    return answeredYes(m_screen.card.ui, QStringLiteral("Удалить внесённые изменения в шаблон?"));
}

void NotepadRecordColumnPage::leave() {
    if (m_closed) return;
    // With changes, the user must agree to drop them before the page closes.
    if (m_changed && !mayDiscardChanges()) return;
    m_closed = true;
    m_screen.navigator.pop();
}
