// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "notepad.h"
#include "widgets/top_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The name of a new table: "ОК" is refused while the name is empty. Accepted with a name, rejected by "Отмена" and
// the back action.
class TableNameDialog : public TopDialog {
    Q_OBJECT
public:
    explicit TableNameDialog(QWidget* parent);

    QString name() const;
    QLineEdit* nameEdit() const { return m_name; }
    QLabel* problemLabel() const { return m_problem; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void confirm();

    QLineEdit* m_name;
    QLabel* m_problem;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// The name and type of a field to add; the name is taken as it is.
class FieldDialog : public TopDialog {
    Q_OBJECT
public:
    FieldDialog(const QString& proposedName, QWidget* parent);

    NotepadRecordField field() const;
    QLineEdit* nameEdit() const { return m_name; }
    QComboBox* typeChoice() const { return m_type; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLineEdit* m_name;
    QComboBox* m_type;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// "Текст", "Ссылка", "Скрытое" in this order, each with its type as the item's data.
QComboBox* makeTypeChoice(NotepadColumnType type, QWidget* parent);
NotepadColumnType chosenType(const QComboBox* choice);
