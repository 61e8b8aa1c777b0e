// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

#include "group_operations.h"

// The fields of the group and invitation dialogs.
namespace GroupText {
inline const QString groupName = QStringLiteral("Имя группы");
inline const QString newGroupName = QStringLiteral("Новое имя группы");
inline const QString groupPassPhrase = QStringLiteral("Парольная фраза группы");
inline const QString newPassPhrase = QStringLiteral("Новая парольная фраза");
inline const QString nameHint = QStringLiteral("Задайте имя группы");
inline const QString requestData = QStringLiteral("Запрос от желающего вступить в группу");
inline const QString invitationData = QStringLiteral("Приглашение от Администратора группы");
}  // namespace GroupText

// Names and pass phrases of groups fit 30 characters; a pasted request or invitation 255.
inline constexpr int groupEntryMaxLength = 30;
inline constexpr int groupDataMaxLength = 255;

// What is wrong with each entry of a dialog (empty when nothing).
struct GroupEntryProblems {
    QString name;
    QString passPhrase;
    QString data;
    bool none() const { return name.isEmpty() && passPhrase.isEmpty() && data.isEmpty(); }
};

GroupEntryProblems checkGroupChange(GroupChangeMode mode, const QString& name, const SecretText& passPhrase);
GroupEntryProblems checkGroupInvite(GroupInviteMode mode, const QString& name, const SecretText& passPhrase,
                                    const QString& data);

// A pasted request or invitation without the white space and line breaks a mail or chat adds around it; none when
// what is left is not hexadecimal text (byte pairs, spaces or tabs allowed between them).
std::optional<QString> pastedGroupData(const QString& text);

// The random pass phrase of an exchange by QR code: 10 characters of the 62-character alphabet, from the operating
// system's cryptographic generator.
QString getRandomString();
