// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

#include "base/appl_settings.h"
#include "base/card_context.h"
#include "base/work_mode.h"
#include "file_pipeline.h"
#include "mode_args.h"

class CopyText;

// The title of the file picker for the operation, also the tooltip of the button that opens it.
QString chooseFileTitle(EncOperation operation);

// The state and the actions of one encryption form (one per work mode): the two areas, the operation they select,
// the pass phrase with its repeat state, the group, and a chosen file. The widget shows this state, reports the
// user's edits and presses, and redraws on changed(); all device work and all dialogs happen here.
class EncryptionForm : public QObject {
    Q_OBJECT
public:
    // settings are read at each operation, so they follow the settings page.
    EncryptionForm(WorkMode workMode, CardContext context, const ApplSettings& settings, CopyText& copyText,
                   QObject* parent = nullptr);

    WorkMode workMode() const { return m_workMode; }
    EncOperation operation() const { return m_operation; }
    bool fileMode() const { return m_fileMode; }
    bool repeatState() const { return m_repeatState; }
    const QString& plainText() const { return m_plainText; }
    const QString& encryptedText() const { return m_encryptedText; }
    const SecretText& passPhraseField() const { return m_passPhraseField; }
    const QString& selectedGroup() const { return m_selectedGroup; }
    bool fastMode() const { return m_fastMode; }
    const QList<GroupRecord>& groups() const { return m_context.groupList; }
    // "Зашифровать" / "Расшифровать", with "\r\nфайл" in file mode.
    QString buttonLabel() const;

    // The user's edits; programmatic changes never come back here. A paste (the encrypted area grew by more than
    // one character at once) takes the clipboard's whole text instead.
    void plainEdited(const QString& text);
    void encryptedEdited(const QString& text, const std::optional<QString>& clipboardText);
    void plainTapped();
    void encryptedTapped();
    void setPassPhraseField(const QString& text);
    void setSelectedGroup(const QString& group);
    void setFastMode(bool fast);

    void EncryptButPress();

    // Through the file-open dialog, or a dropped or incoming file.
    void chooseFile(EncOperation operation);
    void takeFile(const QString& path, EncOperation operation);

    // "Копировать всё" and "Поделиться" of either side; "Очистить все формы".
    void copyAll(bool encryptedSide);
    void share(bool encryptedSide);
    void clearAll();

    // The GR form's group list: the token in use is connected (a change of token drops the cache and the choice),
    // and the list read from it when the cache is empty. False when it could not be read; the user was told.
    bool loadGroups();

signals:
    void changed();
    // The repeat state began: the pass phrase field wants the focus.
    void passPhraseFocusWanted();
    void focusRemoved();

private:
    struct SourceFile {
        QString path;
        QString name;
        int64_t size = 0;
        std::optional<QString> plainFileName;
    };

    void leaveFileMode();
    // The connection and PIN gate of an operation; in GR mode also that the token is still the one whose group was
    // chosen.
    bool connectForOperation();
    void messageBranch(const ModeArgs& args);
    void fileBranch(const ModeArgs& args);
    // After a successful file operation: save, or send / view, as this platform does after each operation.
    void complete(const QString& outputName, const QString& workingPath);
    void save(const QString& outputName, const QString& workingPath);
    void showError(const QString& text);
    // A platform hand-off or copy that failed, with the platform's reason.
    void showPlatformFailure(const QString& reason);
    // The share sheet; false when it failed, which the user was told.
    bool shareFile(const QString& path, const QString& mimeType);
    void setResultReference(const QString& path);

    WorkMode m_workMode;
    CardContext m_context;
    const ApplSettings& m_settings;
    CopyText& m_copyText;
    FilePipeline m_pipeline;

    EncOperation m_operation = EncOperation::OpUnknown;
    QString m_plainText;
    QString m_encryptedText;
    SecretText m_passPhraseField;
    SecretText m_rememberedPassPhrase;
    bool m_repeatState = false;
    QString m_selectedGroup;
    bool m_fastMode = false;
    bool m_fileMode = false;
    std::optional<SourceFile> m_source;
    // The files behind each side, for "Поделиться".
    QString m_plainFileReference;
    QString m_encryptedFileReference;
};
