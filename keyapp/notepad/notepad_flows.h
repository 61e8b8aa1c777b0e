// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/card_context.h"
#include "notepad.h"

// What the notepad's pages run on the device. Each flow talks to the user through context.ui only, shows its own
// messages and disconnects before them (the policy switch excepted, which keeps the prompt's connection).

// The policy switch and the notepad password are offered from this device version on.
inline constexpr int64_t firstNotePolicyVersion = 6;

// "Блокнот" on the main page: connects, presents the PIN or the notepad password as the device's policy asks, and
// reads the notepad. A damaged notepad is offered for clearing. Nothing when the user stopped or it failed.
std::unique_ptr<Notepad> NotepadOpen(CardContext& context);

// The page's save buttons. Writes only into the device the notepad was read from. True when saved: `modified` is
// then cleared; after a failure the notepad and its `modified` are as they were.
bool SaveNotepad(CardContext& context, Notepad& notepad);

// Why the notepad's stored copy would not fit the slot of the device it was read from, in the words the user reads;
// nothing when it fits or no slot is known. Throws NotepadTooLong.
std::optional<QString> storedCopyOverflow(const Notepad& notepad);

// Leaving the table list, and every way out of the application: unsaved changes are offered for saving first. True
// when the page may close: the user declined, or the save succeeded; false when the save failed or the user closed
// the question without choosing.
bool mayLeaveNotepad(CardContext& context, Notepad& notepad);

// "Удаление Блокнота": asks, takes the erase password and clears the device's notepad. True when cleared; the
// notepad is then the device's new, empty one.
bool callClearNote(CardContext& context, Notepad& notepad);

// The settings page's policy tile: asks, takes the PUK and switches between the PIN and the notepad password.
// True when switched; the notepad's policy then follows the device, so the next save asks for the right secret.
bool ChangeNotepadPolicyButPress(CardContext& context, Notepad& notepad);
