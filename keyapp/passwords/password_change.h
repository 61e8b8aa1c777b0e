// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "base/card_context.h"
#include "base/pas_mode.h"
#include "base/secret_text.h"

// The page's texts for one mode: its title, the word for the value it asks first and for the new value, and the
// message after a success.
struct PasChangeTexts {
    QString pageTitle;
    QString currentWord;
    QString newWord;
    QString successMessage;
};
const PasChangeTexts& pasChangeTexts(PasChangeMode mode);

// The three entries of the change page and what is wrong with each (empty when nothing).
struct PasswordChangeEntry {
    SecretText current;
    SecretText newValue;
    SecretText repetition;
};
struct PasswordChangeProblems {
    QString current;
    QString newValue;
    QString repetition;
    bool none() const { return current.isEmpty() && newValue.isEmpty() && repetition.isEmpty(); }
};
PasswordChangeProblems checkPasswordChange(PasChangeMode mode, const PasswordChangeEntry& entry);

// The secret the page asks for first: the one changed, or the PUK that unblocks.
PasMode currentSecret(PasChangeMode mode);

// Connects, asks the device to change (or unblock) the secret and reports the outcome to the user. True after a
// success: the page then closes.
bool changePassword(CardContext& context, PasChangeMode mode, const SecretText& current, const SecretText& newValue);
