// SPDX-License-Identifier: GPL-3.0-or-later
#include "user_action.h"

#include <QFileInfo>

#include "base/interaction.h"
#include "base/texts.h"

QString exceptionText(const std::exception& failure) {
    return QStringLiteral("Exception: ") + QString::fromUtf8(failure.what());
}

// True only when the action returns normally; only std::exception is caught here.
bool runUserAction(Interaction& ui, const std::function<void()>& action, const std::function<void()>& cleanUp) {
    try {
        action();
        return true;
    } catch (const std::exception& failure) {
        // cleanUp is optional and runs before the error is shown.
        if (cleanUp) cleanUp();
        ui.showMessage(SharedText::titleError, exceptionText(failure), SharedText::buttonOk);
        return false;
    }
}

bool confirmedAction(Interaction& ui, const QString& warning) {
    return ui.showMessage(SharedText::titleWarning,
                          warning + QStringLiteral("\r\nНажмите 'ОК' для подтверждения действия."),
                          SharedText::buttonOk, SharedText::buttonCancel) == Interaction::answerOk;
}

bool answeredYes(Interaction& ui, const QString& question) {
    // The "Да" button is recognised through answerOk, the answer the "ОК" prompts use for their
    // first button.
    return ui.showMessage(SharedText::titleWarning, question, SharedText::buttonYes, SharedText::buttonCancel) ==
           Interaction::answerOk;
}

bool mayReplaceFile(Interaction& ui, const QString& path) {
    // When nothing exists at path, no question is shown; %1 takes the whole path.
    return !QFileInfo::exists(path) ||
           ui.showMessage(SharedText::titleWarning, QStringLiteral("Файл %1 уже существует. Заменить его?").arg(path),
                          SharedText::buttonOk, SharedText::buttonCancel) == Interaction::answerOk;
}
