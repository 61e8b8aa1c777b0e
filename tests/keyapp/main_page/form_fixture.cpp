// SPDX-License-Identifier: GPL-3.0-or-later
#include "form_fixture.h"

#include <gtest/gtest.h>

// Records the title and start folder on every call, scripted or not. Scripted folders are answered
// first in, first out. A call with none left fails the test and answers as a cancel.
std::optional<QString> FileDialogsInteraction::chooseDirectory(const QString& title, const QString& startDir) {
    saveTitles.append(title);
    saveStarts.append(startDir);
    if (saveFolders.empty()) {
        ADD_FAILURE() << "unexpected save dialog " << title.toStdString();
        return std::nullopt;
    }
    const std::optional<QString> folder = saveFolders.front();
    saveFolders.pop_front();
    return folder;
}

std::optional<QString> FileDialogsInteraction::shareFile(const QString& path, const QString& mimeType) {
    shared.append(path + QLatin1Char(' ') + mimeType);
    // The path and MIME type are recorded first. shareFailure stays nullopt unless set, and
    // nullopt means success.
    return shareThrough ? shareThrough->shareFile(path, mimeType) : shareFailure;
}

// Each call destroys the previous form, so only the latest returned reference stays usable.
EncryptionForm& FormTest::form(WorkMode mode) {
    m_form = std::make_unique<EncryptionForm>(mode, m_formContext, m_settings, m_copyText);
    return *m_form;
}
