// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/pending_work.h"
#include "notepad.h"
#include "notepad_widgets.h"
#include "widgets/screen_context.h"

class AppBar;
class CopyText;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// Shows, edits or creates one record. It edits a working copy only and closes with a result: a record, an empty record
// (nothing changes) or no result (the record is to be removed).
class NotepadRecordPage : public QWidget {
    Q_OBJECT
public:
    using Closed = std::function<void(const std::optional<NotepadRecord>&)>;

    NotepadRecordPage(ScreenContext screen, CopyText& copyText, const NotepadRecord& record, NotepadRecordMode mode,
                      Closed onClosed, QWidget* parent = nullptr);
    // The secret entries are wiped: a line edit frees its text without overwriting it.
    ~NotepadRecordPage() override;

    bool isEditing() const { return m_editing; }
    bool isChanged() const { return m_changed; }
    int fieldCount() const { return static_cast<int>(m_rows.size()); }
    // The value editor of a field: a QLineEdit for a secret, else a QPlainTextEdit.
    QWidget* valueEditor(int field) const;
    QString valueText(int field) const;
    bool isRevealed(int field) const;
    QLabel* problemLabel(int field) const;
    // The field's buttons by their names: "Показать", "Перейти", "Копировать", "Удалить".
    QToolButton* fieldButton(int field, const QString& name) const;
    QToolButton* editButton() const { return m_editButton; }
    QToolButton* deleteButton() const { return m_deleteButton; }
    QToolButton* addFieldButton() const { return m_frame.add; }
    QPushButton* okButton() const { return m_frame.ok; }
    QPushButton* cancelButton() const { return m_frame.cancel; }
    // The back arrow and the back action.
    void leave();

protected:
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        QLineEdit* line = nullptr;
        QPlainTextEdit* text = nullptr;
        QLabel* problem = nullptr;
        QToolButton* eye = nullptr;
        QToolButton* open = nullptr;
        QToolButton* copy = nullptr;
        QToolButton* remove = nullptr;
        QWidget* removeSpace = nullptr;
    };

    void addRow(const NotepadRecordField& field);
    int rowOf(const QWidget* rowWidget) const;
    void setEditing(bool on);
    void askNewField();
    void deleteField(QWidget* rowWidget);
    // Secrets are shown only while the user looks at them.
    void maskSecrets();
    void confirm();
    // The back arrow's question about the changes: true when the user lets them go.
    bool mayDiscardChanges();
    void close(const std::optional<NotepadRecord>& result);

    ScreenContext m_screen;
    CopyText& m_copyText;
    NotepadRecordMode m_mode;
    NotepadRecord m_working;
    Closed m_onClosed;
    QList<Row> m_rows;
    AppBar* m_appBar;
    FieldsFrame m_frame;
    QToolButton* m_editButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    bool m_editing;
    bool m_changed = false;
    bool m_closed = false;
    // A lock leaves the page alone while it has changes; the way out asks the back arrow's question.
    PendingWork::Hold m_pending{m_screen.card.pendingWork, [this] { return m_changed; },
                                [this] { return mayDiscardChanges(); }};
};
