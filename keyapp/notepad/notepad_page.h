// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <memory>

#include "base/pending_work.h"
#include "copy_text/copy_text.h"
#include "notepad.h"
#include "widgets/screen_context.h"

class AppBar;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;
class StorageMeter;

// The open notepad: its tables, and a chosen table's records. Every change stays in memory until a save writes the
// whole notepad to the device it came from.
class NotepadPage : public QWidget {
    Q_OBJECT
public:
    NotepadPage(ScreenContext screen, std::unique_ptr<Notepad> notepad, QWidget* parent = nullptr);
    ~NotepadPage() override;

    Notepad& notepad() const { return *m_notepad; }
    bool showsRecords() const { return m_showsRecords; }
    int chosenTable() const { return m_chosenTable; }

    AppBar* appBar() const { return m_appBar; }
    QToolButton* saveButton() const { return m_saveButton; }
    QToolButton* deleteButton() const { return m_deleteButton; }
    QMenu* menu() const { return m_menu; }
    QLabel* emptyText() const { return m_emptyText; }
    QLabel* warningLine() const { return m_warningLine; }
    QPushButton* warningSaveButton() const { return m_warningSave; }
    QLabel* heading() const { return m_heading; }
    QListWidget* list() const { return m_list; }
    QToolButton* addButton() const { return m_addButton; }
    StorageMeter* storageMeter() const { return m_meter; }

    // The back arrow and the back action.
    void leave();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildMenu();
    void redraw();
    void changed();
    void showTables();
    void open(int row);
    void add();
    void addTable();
    void openRecord(NotepadRecordMode mode, const NotepadRecord& record, int position);
    void deleteTable();
    // A device flow of the page's: one at a time, its exceptions shown; redraws after it.
    void runFlow(const std::function<void()>& flow);
    void close();
    // The back arrow's question on the way out of the application: true when the notepad may go.
    bool settleForQuit();

    ScreenContext m_screen;
    std::unique_ptr<Notepad> m_notepad;
    CopyText m_copyText;
    bool m_showsRecords = false;
    int m_chosenTable = 0;
    bool m_scrollToEnd = false;
    bool m_busy = false;
    bool m_closed = false;
    // A lock leaves the notepad open while it has unsaved changes; the way out asks the back arrow's question.
    PendingWork::Hold m_pending{m_screen.card.pendingWork, [this] { return m_notepad->modified; },
                                [this] { return settleForQuit(); }};

    AppBar* m_appBar;
    QMenu* m_menu;
    QToolButton* m_saveButton;
    QToolButton* m_deleteButton;
    StorageMeter* m_meter;
    QLabel* m_emptyText;
    QWidget* m_content;
    QWidget* m_warningRow;
    QLabel* m_warningLine;
    QPushButton* m_warningSave;
    QLabel* m_heading;
    QListWidget* m_list;
    QToolButton* m_addButton;
};
