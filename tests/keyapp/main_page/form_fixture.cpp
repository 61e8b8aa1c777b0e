#include "form_fixture.h"

#include <gtest/gtest.h>

#include <QFileInfo>

std::optional<QString> FileDialogsInteraction::chooseSaveFile(const QString&, const QString& suggestedPath) {
    suggested.append(suggestedPath);
    if (saveFolders.empty()) {
        ADD_FAILURE() << "unexpected save dialog for " << suggestedPath.toStdString();
        return std::nullopt;
    }
    const std::optional<QString> folder = saveFolders.front();
    saveFolders.pop_front();
    if (!folder) return std::nullopt;
    return *folder + QLatin1Char('/') + QFileInfo(suggestedPath).fileName();
}

std::optional<QString> FileDialogsInteraction::shareFile(const QString& path, const QString& mimeType) {
    shared.append(path + QLatin1Char(' ') + mimeType);
    return shareFailure;
}

EncryptionForm& FormTest::form(WorkMode mode) {
    m_form = std::make_unique<EncryptionForm>(mode, m_formContext, m_settings, m_copyText);
    return *m_form;
}
