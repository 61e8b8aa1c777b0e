// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "base/card_context.h"
#include "base/secret_text.h"

class CopyText;

enum class GroupChangeMode { createGroup, renameGroup, deleteGroup, changePasGroup };
enum class GroupInviteMode { createRequest, acceptRequest, acceptInvite };

// What the group dialog hands over: the selected group's position in the list and its name (not for createGroup),
// the entered name (create) or new name (rename), and the entered pass phrase (create, change of pass phrase).
struct GroupChange {
    GroupChangeMode mode;
    int position = -1;
    QString groupName;
    QString name;
    SecretText passPhrase;
};

// Runs the change on the device and keeps context.groupList in step with it. True on success; after a device error
// it has been shown and nothing in the list changed.
bool changeGroup(CardContext& context, const GroupChange& change);

// What the invitation dialog hands over: the entered or selected group name (accept an invitation, accept a
// request), the entered pass phrase (make a request, accept an invitation) and the pasted request or invitation.
struct GroupInvite {
    GroupInviteMode mode;
    QString groupName;
    SecretText passPhrase;
    QString data;
};

// One step of the request, invitation and acceptance exchange. A request or invitation made is put on the clipboard
// and shown. True on success; after a device error it has been shown and nothing in the list changed.
bool createInvite(CardContext& context, CopyText& clipboard, const GroupInvite& invite);

// The question of the delete dialog.
QString deleteQuestion(const QString& groupName);
