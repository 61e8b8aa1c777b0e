#include "notepad_record_column_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "card_utils/interaction.h"
#include "card_utils/texts.h"
#include "notepad_dialogs.h"
#include "notepad_template.h"
#include "notepad_widgets.h"
#include "widgets/app_bar.h"
#include "widgets/buttons.h"

NotepadRecordColumnPage::NotepadRecordColumnPage(ScreenContext screen, const NotepadRecord& recordTemplate,
                                                 QWidget* parent)
    : QWidget(parent), m_screen(screen), m_template(recordTemplate) {
    setObjectName(QStringLiteral("notepadRecordColumnPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(
        QStringLiteral("Шаблон записи"), [this] { leave(); }, nullptr, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(m_scroll);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(16, 12, 16, 12);
    m_fieldsLayout = new QVBoxLayout;
    m_fieldsLayout->setSpacing(10);
    bodyLayout->addLayout(m_fieldsLayout);
    m_addButton = makeAddButton(QStringLiteral("Добавить поле"), body);
    bodyLayout->addWidget(m_addButton, 0, Qt::AlignRight);
    bodyLayout->addStretch();
    m_scroll->setWidget(body);
    layout->addWidget(m_scroll, 1);
    connect(m_addButton, &QToolButton::clicked, this, &NotepadRecordColumnPage::addField);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 8, 16, 12);
    buttons->addStretch();
    m_cancelButton = makeFlatButton(SharedText::buttonCancel, this);
    m_okButton = makeRaisedButton(SharedText::buttonOk, this);
    m_okButton->setToolTip(QStringLiteral("Ctrl+Enter"));
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        m_closed = true;
        m_screen.navigator.pop();
    });
    connect(m_okButton, &QPushButton::clicked, this, &NotepadRecordColumnPage::confirm);
    for (const QKeySequence& keys :
         {QKeySequence(QStringLiteral("Ctrl+Return")), QKeySequence(QStringLiteral("Ctrl+Enter"))})
        new QShortcut(keys, this, m_okButton, &QPushButton::click, Qt::WidgetWithChildrenShortcut);

    for (int index = 0; index < m_template.fields.size(); ++index) addRow(m_template.fields[index], index == 0);
    glyphsFollowTheme(this);
}

void NotepadRecordColumnPage::addRow(const NotepadRecordField& field, bool first) {
    Row row;
    row.widget = new QWidget(m_scroll->widget());
    // As tall as its content: the space below the rows stays below them.
    row.widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(row.widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* line = new QHBoxLayout;
    row.name = new QLineEdit(field.name, row.widget);
    row.name->setAccessibleName(QStringLiteral("Имя поля"));
    row.name->setPlaceholderText(QStringLiteral("Имя поля"));
    connect(row.name, &QLineEdit::textEdited, this, [this] { m_changed = true; });
    line->addWidget(row.name, 1);
    QWidget* rowWidget = row.widget;
    if (!first) {
        row.type = makeTypeChoice(field.type, row.widget);
        connect(row.type, qOverload<int>(&QComboBox::activated), this, [this] { m_changed = true; });
        line->addWidget(row.type);
        row.remove = makeGlyphButton(NotepadGlyph::remove, QStringLiteral("Удалить"), row.widget);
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
        auto* space = new QWidget(row.widget);
        space->setFixedSize(glyphButtonSize + 8, glyphButtonSize);
        line->addWidget(space);
    }
    layout->addLayout(line);
    row.problem = new QLabel(row.widget);
    row.problem->setObjectName(QStringLiteral("fieldError"));
    row.problem->hide();
    layout->addWidget(row.problem);
    m_fieldsLayout->addWidget(row.widget);
    m_rows.append(row);
}

void NotepadRecordColumnPage::addField() {
    const NotepadRecordField field;
    m_template.fields.append(field);
    addRow(field, m_rows.isEmpty());
    m_changed = true;
    m_rows.last().name->setFocus();
    // After the layout has placed the new row.
    QTimer::singleShot(0, this, [this] {
        m_scroll->widget()->adjustSize();
        m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
    });
}

void NotepadRecordColumnPage::removeField(QWidget* rowWidget) {
    for (int index = 1; index < m_rows.size(); ++index) {
        if (m_rows[index].widget != rowWidget) continue;
        m_rows.removeAt(index);
        m_template.fields.removeAt(index);
        rowWidget->hide();
        rowWidget->deleteLater();
        m_changed = true;
        return;
    }
}

void NotepadRecordColumnPage::confirm() {
    if (!m_changed) {
        m_closed = true;
        m_screen.navigator.pop();
        return;
    }
    bool valid = true;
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
        if (m_rows[index].type) field.type = chosenType(m_rows[index].type);
    }
    setDefaultRecord(m_screen.settings, m_template);
    m_closed = true;
    m_screen.navigator.pop();
}

void NotepadRecordColumnPage::leave() {
    if (m_closed) return;
    if (m_changed &&
        m_screen.card.ui.showMessage(SharedText::titleWarning, QStringLiteral("Удалить внесённые изменения в шаблон?"),
                                     QStringLiteral("Да"), SharedText::buttonCancel) != Interaction::answerOk)
        return;
    m_closed = true;
    m_screen.navigator.pop();
}
