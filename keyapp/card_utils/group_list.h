// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>

#include "base/card_context.h"

// An invitation to a group, as the device makes it for a request: always this many bytes.
inline constexpr int invitationSize = 36;

// Fills context.groupList from the device unless it already holds entries. True when the cache holds the list of the
// token connected now; false when the list could not be read (the user was told), the cache then being no answer.
bool GetGroupList(CardContext& context);

// Reads the list of the token in use again, replacing the cache, when its PIN is cached: nothing is asked. False, and
// the cache left as it is, when the PIN is not at hand.
bool RereadGroupList(CardContext& context);

// Empties the cache.
void ClearGroupList(QList<GroupRecord>& groupList);

// The cache belongs to the token it was read from: from now on the reader client empties it whenever it connects
// another serial number or forgets the device, and then tells the screens through changes, when given.
void tieGroupListToDevice(ReaderConnection& reader, QList<GroupRecord>& groupList, DeviceChanges* changes = nullptr);
