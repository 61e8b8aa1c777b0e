// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <deque>
#include <optional>

#include "copy_text/copy_text.h"
#include "device_rig.h"
#include "main_page/encryption_form.h"
#include "recording_copy_text.h"

// Scripted dialogs that also answer the save dialog and record what was handed to the share sheet.
class FileDialogsInteraction : public ScriptedInteraction {
public:
    // The folder the save dialog answers with; none: the user cancels.
    std::deque<std::optional<QString>> saveFolders;
    // Each save dialog's title and the folder it opened in.
    QStringList saveTitles;
    QStringList saveStarts;
    QStringList shared;
    // The platform's error text for the next shares; none: they succeed.
    std::optional<QString> shareFailure;
    // When set, shares go on to this platform after being recorded.
    PlatformServices* shareThrough = nullptr;

    std::optional<QString> chooseDirectory(const QString& title, const QString& startDir) override;
    std::optional<QString> shareFile(const QString& path, const QString& mimeType) override;
};

class FormTest : public DeviceRigTest {
protected:
    EncryptionForm& form(WorkMode mode);

    FileDialogsInteraction m_dialogs;
    CardContext m_formContext{m_dialogs, m_dialogs, m_reader, m_groups, [](int) {}};
    ApplSettings m_settings;
    QStringList m_copied;
    CopyText m_copyText{std::make_unique<RecordingCopyText>(m_copied)};
    std::unique_ptr<EncryptionForm> m_form;
};
