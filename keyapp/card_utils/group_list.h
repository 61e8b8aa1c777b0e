#pragma once

#include <QList>

#include "base/card_context.h"

// Fills context.groupList from the device unless it already holds entries.
void GetGroupList(CardContext& context);

// Empties the cache; called whenever another device may have been connected.
void ClearGroupList(QList<GroupRecord>& groupList);
