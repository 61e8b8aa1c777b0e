// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The texts that more than one screen or flow shows, each written once.
namespace SharedText {
inline const QString titleError = QStringLiteral("Ошибка");
inline const QString titleMessage = QStringLiteral("Сообщение");
inline const QString titleWarning = QStringLiteral("Предупреждение");
inline const QString buttonOk = QStringLiteral("ОК");
inline const QString buttonCancel = QStringLiteral("Отмена");
inline const QString buttonYes = QStringLiteral("Да");
inline const QString buttonSave = QStringLiteral("Сохранить");
inline const QString buttonDelete = QStringLiteral("Удалить");

inline const QString productName = QStringLiteral("VIREL NX");

// Pages by their titles, which also name the menu entries and tiles that open them.
inline const QString aboutApplication = QStringLiteral("О приложении");
inline const QString settings = QStringLiteral("Настройки");
inline const QString notepad = QStringLiteral("Блокнот");
inline const QString notepadSettings = QStringLiteral("Настройки Блокнота");
inline const QString makeDuplicate = QStringLiteral("Сделать дубликат");
inline const QString changePin = QStringLiteral("Сменить ПИН");
inline const QString unblockPin = QStringLiteral("Разблокировать ПИН");
inline const QString changePuk = QStringLiteral("Сменить PUK");
inline const QString changeNotePassword = QStringLiteral("Сменить пароль Блокнота");
inline const QString unblockNotePassword = QStringLiteral("Разблокировать пароль Блокнота");
// Menu entries that also title the file picker they open.
inline const QString notepadExport = QStringLiteral("Экспорт Блокнота");
inline const QString notepadImport = QStringLiteral("Импорт Блокнота");

// The secrets as field labels name them.
inline const QString pin = QStringLiteral("ПИН");
inline const QString puk = QStringLiteral("PUK");

inline const QString operationInProgress = QStringLiteral("Операция выполняется...");
inline const QString operationAborted = QStringLiteral("Операция прервана");
inline const QString actionCancelled = QStringLiteral("Действие отменено");
inline const QString badBackupFile = QStringLiteral("Некорректный файл с резервной копией");
// Followed by the path or the reason.
inline const QString fileCreationError = QStringLiteral("Ошибка создания файла: ");
inline const QString fileNotFound = QStringLiteral("Файл не найден: ");

// The hint of an entry and the problem of an empty one, each followed by what is to be entered.
inline const QString enterPrefix = QStringLiteral("Введите ");
inline const QString mustEnterPrefix = QStringLiteral("Необходимо ввести ");
inline const QString passPhraseMissing = QStringLiteral("Необходимо ввести парольную фразу");

// Notepad fields: the label of a field's name, and the name of a record's first field.
inline const QString fieldName = QStringLiteral("Имя поля");
inline const QString titleFieldName = QStringLiteral("Название");
}  // namespace SharedText
