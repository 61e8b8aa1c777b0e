// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <exception>
#include <functional>

class Interaction;

// What the user is shown for an exception: "Exception: " and its text.
QString exceptionText(const std::exception& failure);

// The catch boundary of one user action: an exception that escapes the action is shown as an error with
// exceptionText, after cleanUp has closed what the action may have left open. True when the action ran to its end.
bool runUserAction(Interaction& ui, const std::function<void()>& action, const std::function<void()>& cleanUp = {});

// Shows "Предупреждение" with the warning and "Нажмите 'ОК' для подтверждения действия." under it, "ОК" and "Отмена";
// true on "ОК". Every action that cannot be undone asks this before it starts.
bool confirmedAction(Interaction& ui, const QString& warning);

// Asks "Предупреждение" with the question, "Да" and "Отмена"; true on "Да".
bool answeredYes(Interaction& ui, const QString& question);

// True when nothing is at path or the user agreed to replace it. The save pickers never ask themselves, so that
// every front end asks this one question, once.
bool mayReplaceFile(Interaction& ui, const QString& path);
