// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QWidget>

#include "base/pending_work.h"
#include "notepad.h"
#include "notepad_widgets.h"
#include "widgets/screen_context.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// "Шаблон записи": the names, types and set of fields a new record starts with. "ОК" stores it.
class NotepadRecordColumnPage : public QWidget {
    Q_OBJECT
public:
    NotepadRecordColumnPage(ScreenContext screen, const NotepadRecord& recordTemplate, QWidget* parent = nullptr);

    bool isChanged() const { return m_changed; }
    int fieldCount() const { return static_cast<int>(m_rows.size()); }
    QLineEdit* nameEdit(int field) const { return m_rows.at(field).name; }
    // Null for the first field, whose type stays.
    QComboBox* typeChoice(int field) const { return m_rows.at(field).type; }
    QToolButton* removeButton(int field) const { return m_rows.at(field).remove; }
    QLabel* problemLabel(int field) const { return m_rows.at(field).problem; }
    QToolButton* addFieldButton() const { return m_frame.add; }
    QPushButton* okButton() const { return m_frame.ok; }
    QPushButton* cancelButton() const { return m_frame.cancel; }
    // The back arrow and the back action.
    void leave();

private:
    struct Row {
        QWidget* widget = nullptr;
        QLineEdit* name = nullptr;
        QComboBox* type = nullptr;
        QToolButton* remove = nullptr;
        QLabel* problem = nullptr;
    };

    void addRow(const NotepadRecordField& field, bool first);
    void addField();
    void removeField(QWidget* rowWidget);
    void confirm();
    // The back arrow's question about the changes: true when the user lets them go.
    bool mayDiscardChanges();

    ScreenContext m_screen;
    NotepadRecord m_template;
    QList<Row> m_rows;
    FieldsFrame m_frame;
    bool m_changed = false;
    // A lock leaves the page alone while it has changes; the way out asks the back arrow's question.
    PendingWork::Hold m_pending{m_screen.card.pendingWork, [this] { return m_changed; },
                                [this] { return mayDiscardChanges(); }};
    bool m_closed = false;
};
