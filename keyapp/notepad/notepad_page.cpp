// SPDX-License-Identifier: GPL-3.0-or-later
#include "notepad_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/interaction.h"
#include "base/texts.h"
#include "card_utils/user_action.h"
#include "notepad/workbook/notepad_workbook_flows.h"
#include "notepad_dialogs.h"
#include "notepad_edits.h"
#include "notepad_flows.h"
#include "notepad_record_page.h"
#include "notepad_settings_page.h"
#include "notepad_template.h"
#include "notepad_widgets.h"
#include "storage_meter.h"
#include "widgets/app_bar.h"
#include "widgets/buttons.h"
#include "widgets/theme.h"
#include "widgets/top_dialog.h"

namespace {

const QString unsavedWarning =
    QStringLiteral("Внимание! Не забудьте сохранить изменения перед окончанием работы с Блокнотом.");

// The record list shows each record by its title, the value of its first field.
QString recordTitle(const NotepadRecord& record) {
    // A record without fields shows as an empty line in the list.
    return record.fields.isEmpty() ? QString() : record.fields.first().value;
}

}  // namespace

// The widgets are built top to bottom, and a final redraw fills them from the notepad; m_copyText
// reports through the screen's messenger.
NotepadPage::NotepadPage(ScreenContext screen, std::unique_ptr<Notepad> notepad, QWidget* parent)
    : QWidget(parent), m_screen(screen), m_notepad(std::move(notepad)), m_copyText(screen.messenger) {
    setObjectName(QStringLiteral("notepadPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_menu = new QMenu(this);
    m_appBar = new AppBar(
        SharedText::notepad, [this] { leave(); }, m_menu, this);
    m_saveButton = m_appBar->addActionButton(IconGlyph::save, QStringLiteral("Сохранить на носитель"));
    m_deleteButton = m_appBar->addActionButton(IconGlyph::deleteBin, QStringLiteral("Удалить таблицу"));
    // The save goes through runFlow, which redraws afterwards, so the title warning, highlight and
    // warning row follow whatever modified state the save leaves.
    connect(m_saveButton, &QToolButton::clicked, this,
            [this] { runFlow([this] { SaveNotepad(m_screen.card, *m_notepad); }); });
    connect(m_deleteButton, &QToolButton::clicked, this, &NotepadPage::deleteTable);
    layout->addWidget(m_appBar);
    buildMenu();

    m_meter = new StorageMeter(this);
    layout->addWidget(m_meter);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    body->setSpacing(8);
    m_emptyText = new QLabel(this);
    m_emptyText->setObjectName(QStringLiteral("notepadEmptyText"));
    m_emptyText->setWordWrap(true);
    m_emptyText->setAlignment(Qt::AlignCenter);
    body->addWidget(m_emptyText, 1);

    m_content = new QWidget(this);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(8);
    m_warningRow = new QWidget(m_content);
    auto* warning = new QHBoxLayout(m_warningRow);
    warning->setContentsMargins(0, 0, 0, 0);
    m_warningLine = new QLabel(unsavedWarning, m_warningRow);
    m_warningLine->setObjectName(QStringLiteral("notepadWarning"));
    m_warningLine->setWordWrap(true);
    m_warningLine->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeColor::warningRed.name()));
    warning->addWidget(m_warningLine, 1);
    m_warningSave = new QPushButton(SharedText::buttonSave, m_warningRow);
    m_warningSave->setObjectName(QStringLiteral("warningSave"));
    m_warningSave->setAccessibleName(QStringLiteral("Сохранить на носитель"));
    m_warningSave->setAutoDefault(true);
    m_warningSave->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; padding: 8px "
                       "14px; font-weight: 600; } QPushButton:focus { border: 2px solid white; }")
            .arg(ThemeColor::warningRed.name()));
    // The warning row's button clicks the app bar's save button, so both take the same guarded
    // path.
    connect(m_warningSave, &QPushButton::clicked, m_saveButton, &QToolButton::click);
    warning->addWidget(m_warningSave, 0, Qt::AlignVCenter);
    content->addWidget(m_warningRow);
    m_heading = new QLabel(m_content);
    m_heading->setObjectName(QStringLiteral("notepadHeading"));
    m_heading->setWordWrap(true);
    QFont headingFont = m_heading->font();
    headingFont.setWeight(QFont::DemiBold);
    m_heading->setFont(headingFont);
    content->addWidget(m_heading);
    content->addWidget(makeDivider(m_content));
    m_list = new QListWidget(m_content);
    m_list->setObjectName(QStringLiteral("notepadList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWordWrap(true);
    m_list->setAccessibleName(QStringLiteral("Список"));
    // One tap opens a line, as the keyboard's Enter does; a double click does not open it twice.
    m_list->setStyleSheet(
        QStringLiteral("QListWidget { activate-on-singleclick: 1; background: transparent; }"
                       "QListWidget::item { border-bottom: 1px solid palette(mid); padding: 10px 4px; }"));
    // The activated row is the index into the tables or records, because redraw fills the list in
    // their order; open checks its range.
    connect(m_list, &QListWidget::activated, this, [this](const QModelIndex& index) { open(index.row()); });
    content->addWidget(m_list, 1);
    body->addWidget(m_content, 1);

    m_addButton = makeAddButton(QString(), this);
    connect(m_addButton, &QToolButton::clicked, this, &NotepadPage::add);
    body->addWidget(m_addButton, 0, Qt::AlignRight);
    layout->addLayout(body, 1);

    redraw();
}

NotepadPage::~NotepadPage() = default;

void NotepadPage::buildMenu() {
    // These references point into m_screen, which the page holds for its whole life, so the about
    // action can capture them by reference.
    Navigator& navigator = m_screen.navigator;
    Screens& screens = m_screen.screens;
    m_menu->addAction(SharedText::notepadSettings, this,
                      [this] { m_screen.navigator.push(new NotepadSettingsPage(m_screen, *m_notepad)); });
    m_menu->addAction(SharedText::notepadExport, this,
                      [this] { runFlow([this] { callExportNote(m_screen.card, *m_notepad); }); });
    m_menu->addAction(SharedText::notepadImport, this, [this] {
        runFlow([this] {
            // After an import or a clear the chosen table index may no longer apply, so the view
            // returns to the table list before runFlow redraws.
            if (callImportNote(m_screen.card, *m_notepad)) showTables();
        });
    });
    m_menu->addAction(QStringLiteral("Удаление Блокнота"), this, [this] {
        runFlow([this] {
            if (callClearNote(m_screen.card, *m_notepad)) showTables();
        });
    });
    m_menu->addAction(SharedText::aboutApplication, this,
                      [&navigator, &screens] { navigator.push(screens.aboutPage(navigator)); });
    // Unlike the back arrow, this pops the page without asking mayLeaveNotepad.
    m_menu->addAction(QStringLiteral("Вернуться к шифрованию"), this, &NotepadPage::close);
}

void NotepadPage::showEvent(QShowEvent* event) {
    // Calls the base handler first, then redraws.
    QWidget::showEvent(event);
    // Back from the settings: a cleared or switched notepad draws afresh.
    redraw();
}

void NotepadPage::redraw() {
    const Notepad& notepad = *m_notepad;
    const bool modified = notepad.modified;
    // This must run before tables.at below: with three tables and table 2 chosen, an import that
    // leaves two gives 2 >= 2, and the page falls back to the table list.
    if (m_chosenTable >= notepad.tables.size()) showTables();
    m_appBar->setTitleWarning(modified, QStringLiteral("Есть несохранённые изменения"));
    // An empty notepad offers no save button.
    m_saveButton->setVisible(!notepad.isEmpty());
    m_appBar->setHighlighted(m_saveButton, modified);
    m_deleteButton->setVisible(m_showsRecords);
    m_addButton->setToolTip(m_showsRecords ? QStringLiteral("Добавить запись") : QStringLiteral("Добавить таблицу"));
    m_addButton->setAccessibleName(m_addButton->toolTip());

    // The list is rebuilt whole on every redraw, so its rows always match the current tables or
    // records.
    m_list->clear();
    if (!m_showsRecords) {
        m_emptyText->setText(
            QStringLiteral("Блокнот пока не содержит ни одной таблицы. Нажмите кнопку ниже для создания таблицы."));
        m_heading->setText(QStringLiteral("Список таблиц:"));
        for (const NotepadTable& table : notepad.tables) m_list->addItem(table.name);
    } else {
        const NotepadTable& table = notepad.tables.at(m_chosenTable);
        m_emptyText->setText(QStringLiteral("Таблица '") + table.name +
                             QStringLiteral("' пока не содержит ни одной записи. Нажмите кнопку ниже для создания "
                                            "записи."));
        m_heading->setText(QStringLiteral("Список записей в таблице '") + table.name + QStringLiteral("':"));
        for (const NotepadRecord& record : table.records) m_list->addItem(recordTitle(record));
    }
    // When the list is empty the explanatory text replaces the content, and the warning row inside
    // that content is hidden with it; the title warning still shows.
    const bool empty = m_list->count() == 0;
    m_emptyText->setVisible(empty);
    m_content->setVisible(!empty);
    m_warningRow->setVisible(modified);
    // std::exchange reads and clears the one-shot flag, so only the redraw right after an add
    // scrolls to the bottom.
    if (std::exchange(m_scrollToEnd, false)) m_list->scrollToBottom();
    // The meter is measured even while it is hidden.
    m_meter->setVisible(notepad.slotSize > 0);
    m_meter->measure(notepad);
}

// Every in-page edit goes through here, setting modified so the warning row, the title warning and
// the quit lock all see it.
void NotepadPage::changed() {
    m_notepad->modified = true;
    redraw();
}

// Only resets the view state; callers redraw themselves or rely on runFlow to do it.
void NotepadPage::showTables() {
    m_showsRecords = false;
    m_chosenTable = 0;
}

void NotepadPage::open(int row) {
    // Taps arriving while a device flow runs are ignored.
    if (m_busy || row < 0) return;
    if (!m_showsRecords) {
        if (row >= m_notepad->tables.size()) return;
        m_showsRecords = true;
        m_chosenTable = row;
        redraw();
        return;
    }
    const NotepadTable& table = m_notepad->tables.at(m_chosenTable);
    // The row doubles as the record's position, which applyRecordResult uses to find it again.
    if (row < table.records.size()) openRecord(NotepadRecordMode::ModeRecEdit, table.records.at(row), row);
}

void NotepadPage::add() {
    if (m_busy) return;
    if (m_showsRecords) {
        // The template is read afresh for every new record.
        openRecord(NotepadRecordMode::ModeRecCreate, getDefaultRecord(m_screen.settings), 0);
        return;
    }
    addTable();
}

void NotepadPage::addTable() {
    // open() returns at once; the dialog deletes itself on close, and it is still alive while its
    // accepted signal runs the lambda below.
    auto* dialog = new TableNameDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // The table is appended at the end, so the next redraw scrolls there; changed marks the
        // notepad modified.
        m_notepad->tables.append(NotepadTable{dialog->name(), {}});
        m_scrollToEnd = true;
        changed();
    });
    dialog->open();
}

void NotepadPage::openRecord(NotepadRecordMode mode, const NotepadRecord& record, int position) {
    // The table index is captured now, so the record's result goes to this table even if the view
    // changes while the record page is open.
    const int table = m_chosenTable;
    auto onClosed = [this, mode, table, position](const std::optional<NotepadRecord>& result) {
        // When applyRecordResult returns false the list is left alone; otherwise it is redrawn,
        // scrolling to the end only after a create.
        if (!applyRecordResult(*m_notepad, table, mode, position, result)) return;
        m_scrollToEnd = mode == NotepadRecordMode::ModeRecCreate;
        redraw();
    };
    m_screen.navigator.push(new NotepadRecordPage(m_screen, m_copyText, record, mode, onClosed));
}

void NotepadPage::deleteTable() {
    // Deleting acts only on the chosen table, so it needs the records view.
    if (m_busy || !m_showsRecords) return;
    if (!answeredYes(m_screen.card.ui, QStringLiteral("Удалить таблицу?"))) return;
    // Remove the table first, then return to the list so no stale index is left; changed redraws.
    m_notepad->tables.removeAt(m_chosenTable);
    showTables();
    changed();
}

// m_busy turns away a second flow and the page's taps while this one runs.
void NotepadPage::runFlow(const std::function<void()>& flow) {
    if (m_busy) return;
    m_busy = true;
    runUserAction(m_screen.card.ui, flow);
    m_busy = false;
    // The redraw is skipped once the page has closed.
    if (!m_closed) redraw();
}

void NotepadPage::leave() {
    if (m_busy) return;
    // From a table's records, back only returns to the table list, with no question.
    if (m_showsRecords) {
        showTables();
        redraw();
        return;
    }
    bool mayClose = false;
    // mayClose stays false if the flow fails, so the page remains open.
    runFlow([this, &mayClose] { mayClose = mayLeaveNotepad(m_screen.card, *m_notepad); });
    if (mayClose) close();
}

bool NotepadPage::settleForQuit() {
    // A save or another device flow of the page's is still running: it is left to finish.
    if (m_busy) return false;
    bool mayQuit = false;
    // The same question as the back arrow; its answer decides whether the application may quit.
    runFlow([this, &mayQuit] { mayQuit = mayLeaveNotepad(m_screen.card, *m_notepad); });
    return mayQuit;
}

void NotepadPage::close() {
    // std::exchange makes a second call a no-op, so the navigator is never popped twice for this
    // page.
    if (std::exchange(m_closed, true)) return;
    m_screen.navigator.pop();
}
