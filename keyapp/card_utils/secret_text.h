#pragma once

#include <QString>

// Overwrites the characters of a secret, then empties it. Only a buffer this string alone holds is overwritten: a
// buffer shared with another QString still belongs to that one too.
void wipeSecret(QString& secret);

// Wipes the old secret before taking the new one.
void replaceSecret(QString& secret, const QString& value);
