// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Texts the tests expect on the screen, written once as the user reads them; the tests keep their own copy instead of
// the application's constants, so a changed text fails them.
inline const QString titleMessage = QStringLiteral("Сообщение");
inline const QString titleError = QStringLiteral("Ошибка");
inline const QString titleWarning = QStringLiteral("Предупреждение");
inline const QString saveQuestion = QStringLiteral("Сохранить на носитель внесённые изменения?");
