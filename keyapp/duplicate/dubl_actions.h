#pragma once

#include <QString>

#include "dubl_flows.h"

// The flows behind the screens' "OK": each runs its routines, shows the outcome ("Сообщение" on success, "Ошибка" with
// the failure's text otherwise) and empties the group list cache. True on success.

// The direct duplicate from the main device onto the duplicate.
bool DublCardButPress(DublContext& context, const QString& sourcePuk, const QString& sourcePin,
                      const QString& targetPuk, const QString& targetPin);

// Backup step 1: the request goes to the clipboard and is shown.
bool callCreateDublRequest(DublContext& context, const QString& passPhrase, const QString& pin);

// Backup step 2: the backup file, saved where the user chooses; an existing file is replaced only after a yes.
bool callAcceptDublRequest(DublContext& context, const QString& passPhrase, const QString& request, const QString& puk,
                           const QString& pin);

// Backup step 3: the backup file the user chooses, written into the reserve device.
bool callPerformDubl(DublContext& context, const QString& passPhrase, const QString& puk, const QString& pin);
