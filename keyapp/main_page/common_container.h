// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "base/appl_settings.h"
#include "base/card_context.h"
#include "base/work_mode.h"
#include "copy_text/copy_text.h"

class EncryptionForm;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SideColumn;

// The encryption form of one work mode: the plain and the encrypted area with their side columns, the pass phrase
// row (DS and TT) or the group selector (GR), the action row and "Ускоренный" for files.
class CommonContainer : public QWidget {
    Q_OBJECT
public:
    // messenger: where the clipboard plug-in's channel is. incomingFile: a file another application opened with
    // this one, taken for decryption.
    CommonContainer(WorkMode workMode, CardContext context, const ApplSettings& settings,
                    hostkit::BinaryMessenger* messenger, const QString& incomingFile = {}, QWidget* parent = nullptr);
    ~CommonContainer() override;

    EncryptionForm& form() const { return *m_form; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Area {
        QLabel* label;
        QPlainTextEdit* edit;
        SideColumn* side;
        QToolButton* share;
    };

    Area makeArea(bool encryptedSide);
    QWidget* makePassPhraseRow();
    QWidget* makeActionRow();
    QToolButton* makeGroupSelector();
    void openGroupMenu();
    void showGroupMenu();
    void render();
    void placePassPhraseRow(bool show, bool afterActions);

    CopyText m_copyText;
    EncryptionForm* m_form;
    QVBoxLayout* m_layout;
    Area m_plain;
    Area m_encrypted;
    QWidget* m_passRow;
    QLabel* m_passLabel;
    QLineEdit* m_passEdit;
    QWidget* m_actionRow;
    QPushButton* m_actionButton;
    QCheckBox* m_fast;
    QToolButton* m_groupSelector = nullptr;
    // While the list is read and the menu is open: the reading runs the event loop, where another click would land.
    bool m_choosingGroup = false;
    bool m_rendering = false;
    bool m_shown = false;
};
