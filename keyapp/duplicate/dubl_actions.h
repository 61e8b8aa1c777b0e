// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "dubl_flows.h"

// The flows behind the screens' "OK": each runs its routines, shows the outcome ("Сообщение" on success, "Ошибка" with
// the failure's text otherwise) and empties the group list cache. True on success.

// The direct duplicate from the main device onto the duplicate.
bool DublCardButPress(DublContext& context, const SecretText& sourcePuk, const SecretText& sourcePin,
                      const SecretText& targetPuk, const SecretText& targetPin);

// Backup step 1: the request goes to the clipboard and is shown.
bool callCreateDublRequest(DublContext& context, const SecretText& passPhrase, const SecretText& pin);

// Backup step 2: the backup file, saved where the user chooses; an existing file is replaced only after a yes.
bool callAcceptDublRequest(DublContext& context, const SecretText& passPhrase, const QString& request,
                           const SecretText& puk, const SecretText& pin);

// Backup step 3: the backup file the user chooses, written into the reserve device.
bool callPerformDubl(DublContext& context, const SecretText& passPhrase, const SecretText& puk, const SecretText& pin);
