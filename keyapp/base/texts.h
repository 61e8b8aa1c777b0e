#pragma once

#include <QString>

// Titles and button labels that many screens and flows share.
namespace SharedText {
inline const QString titleError = QStringLiteral("Ошибка");
inline const QString titleMessage = QStringLiteral("Сообщение");
inline const QString titleWarning = QStringLiteral("Предупреждение");
inline const QString buttonOk = QStringLiteral("ОК");
inline const QString buttonCancel = QStringLiteral("Отмена");
}  // namespace SharedText
