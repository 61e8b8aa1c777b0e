// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>

#include "dubl_fields.h"
#include "dubl_flows.h"
#include "widgets/top_dialog.h"

class EntryField;
class QLineEdit;
class QPushButton;

// The entry of a field of the duplicate page or the backup dialog: its label is also its hint.
EntryField* makeDublEntry(const DublField& field, QWidget* parent);

// One step of a backup: the fields of its mode, "Отмена" (closes with Rejected) and "ОК", which checks the fields and
// runs the step; a successful step closes the dialog with Accepted, a failed or cancelled one leaves it open.
class DublDialog : public TopDialog {
    Q_OBJECT
public:
    DublDialog(DublMode mode, DublContext& flows, QWidget* parent);

    // The entry of the field with that label; null when the mode does not show it.
    QLineEdit* entry(const QString& label) const;
    // The problem shown under the field; empty when none.
    QString problem(const QString& label) const;
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

private:
    struct Entry {
        DublField field;
        EntryField* input;
    };

    void confirm();
    QString text(const DublField& field) const;

    DublMode m_mode;
    DublContext& m_flows;
    QList<Entry> m_entries;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
    bool m_busy = false;
};
