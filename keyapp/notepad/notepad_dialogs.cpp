// SPDX-License-Identifier: GPL-3.0-or-later
#include "notepad_dialogs.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/texts.h"
#include "base/visible_text.h"
#include "widgets/entry_field.h"

namespace {

// The combo box lists its items in this order, because makeTypeChoice walks this array. A type
// left out of this array cannot be chosen in either dialog.
constexpr NotepadColumnType allTypes[] = {NotepadColumnType::TypeText, NotepadColumnType::TypeURL,
                                          NotepadColumnType::TypeSecret};

// The caption is the edit's buddy, so its mnemonic moves focus to the edit. The same text serves
// as the placeholder and as the accessible name. Both widgets are parented to `parent`, which owns
// them.
QLineEdit* addLabelledEdit(QBoxLayout* layout, const QString& label, QWidget* parent) {
    auto* caption = new QLabel(label, parent);
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(label);
    edit->setAccessibleName(label);
    caption->setBuddy(edit);
    layout->addWidget(caption);
    layout->addWidget(edit);
    return edit;
}

}  // namespace

// Each item carries its type's code as data, and chosenType reads that code back. A `type` that is
// not in allTypes leaves the first item current, because QComboBox makes the first item added
// current.
QComboBox* makeTypeChoice(NotepadColumnType type, QWidget* parent) {
    auto* choice = new QComboBox(parent);
    choice->setAccessibleName(QStringLiteral("Тип поля"));
    choice->view()->setAccessibleName(QStringLiteral("Тип поля"));
    for (const NotepadColumnType each : allTypes) {
        choice->addItem(columnTypeLabel(each), columnTypeCode(each));
        if (each == type) choice->setCurrentIndex(choice->count() - 1);
    }
    return choice;
}

NotepadColumnType chosenType(const QComboBox* choice) {
    // Any code that columnTypeFromCode does not recognise falls back to TypeText, so the caller
    // always gets a usable type.
    return columnTypeFromCode(choice->currentData().toInt()).value_or(NotepadColumnType::TypeText);
}

TableNameDialog::TableNameDialog(QWidget* parent) : TopDialog(parent) {
    setObjectName(QStringLiteral("tableNameDialog"));
    addTitle(QStringLiteral("Введите имя создаваемой Таблицы"));
    m_name = addLabelledEdit(contentLayout(), QStringLiteral("Имя таблицы"), this);
    m_problem = makeProblemLabel(m_name, this);
    contentLayout()->addWidget(m_problem);
    const CancelOk buttons = addCancelOkButtons();
    m_cancel = buttons.cancel;
    m_ok = buttons.ok;
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // OK goes through confirm instead of straight to accept, so a refused name keeps the dialog
    // open.
    connect(m_ok, &QPushButton::clicked, this, &TableNameDialog::confirm);
    setCancelAction([this] { QDialog::reject(); });
}

QString TableNameDialog::name() const { return m_name->text(); }

// Emptiness is checked here. Any other refusal is a non-empty text from nameProblem. On a refusal,
// the message is shown and focus returns to the edit for retyping. Only a name with no problem
// reaches accept().
void TableNameDialog::confirm() {
    const QString problem =
        m_name->text().isEmpty() ? QStringLiteral("Необходимо ввести имя таблицы!") : nameProblem(m_name->text());
    if (!problem.isEmpty()) {
        m_problem->setText(problem);
        m_problem->show();
        m_name->setFocus();
        return;
    }
    accept();
}

FieldDialog::FieldDialog(const QString& proposedName, QWidget* parent) : TopDialog(parent) {
    setObjectName(QStringLiteral("fieldDialog"));
    addTitle(QStringLiteral("Выберите имя и тип создаваемого поля"));
    m_name = addLabelledEdit(contentLayout(), SharedText::fieldName, this);
    m_name->setText(proposedName);
    // The proposed name is selected so the first key typed replaces it, for example "Поле №3" is
    // overwritten at once.
    m_name->selectAll();
    m_type = makeTypeChoice(NotepadColumnType::TypeText, this);
    contentLayout()->addWidget(m_type);
    const CancelOk buttons = addCancelOkButtons();
    m_cancel = buttons.cancel;
    m_ok = buttons.ok;
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // OK accepts directly, so the field name is not checked here, even when it is empty.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    setCancelAction([this] { QDialog::reject(); });
}

// The value starts empty. The type is whatever the combo box holds at the moment of the call.
NotepadRecordField FieldDialog::field() const { return {m_name->text(), QString(), chosenType(m_type)}; }
