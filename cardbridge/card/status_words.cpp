// SPDX-License-Identifier: GPL-3.0-or-later
#include "status_words.h"

#include "lib_result.h"

namespace virel::card {

namespace {

struct StatusMeaning {
    CardCommand command;
    StatusWord statusWord;
    LibResult code;
    uint16_t counterMask = 0;  // low bits that vary and are added to the code
};

constexpr uint16_t TriesLeft = 0x000F;

using enum CardCommand;
using enum StatusWord;

// A command's own meanings first, then those every command shares. The commands' rows are applied when a
// command's outcome is classified; the shared rows only when a failure is recorded, so that until then a
// caller can still act on the bare status word (no version file, the end of the notepad file).
constexpr StatusMeaning StatusMeanings[] = {
    {Verify, VerificationFailed, code::WrongSecretBase, TriesLeft},
    {Verify, AuthenticationBlocked, code::SecretBlocked},
    {Verify, WrongLength, code::WrongSecretLength},
    {ChangeReferenceData, WrongLength, code::WrongSecretLength},
    {CreateGroup, ReferenceDataNotUsable, code::GroupExists},
    {CreateGroup, WrongParameters, code::GroupLimit},
    {CreateGroup, NotEnoughMemory, code::GroupLimit},
    {DeleteGroup, ReferencedDataNotFound, code::GroupNotFound},
    {RenameGroup, ReferencedDataNotFound, code::GroupNotFound},
    {RenameGroup, ReferenceDataNotUsable, code::GroupExists},
    {SelectGroup, ReferencedDataNotFound, code::GroupNotFound},
    {ChangeGroupPassPhrase, ReferencedDataNotFound, code::GroupNotFound},
    {ChangeGroupPassPhrase, ConditionsNotSatisfied, code::NotGroupAdmin},
    {CreateGroupInvitation, ReferencedDataNotFound, code::GroupNotFound},
    {CreateGroupInvitation, ConditionsNotSatisfied, code::NotGroupAdmin},
    {AcceptGroupInvitation, ReferenceDataNotUsable, code::GroupExists},
    {AcceptGroupInvitation, NotEnoughMemory, code::GroupLimit},

    {Any, SecurityNotSatisfied, code::AccessDenied},
    {Any, VerificationFailed, code::DecryptionRefused},  // a pass phrase or key check the device refused
    {Any, RecordNotFound, code::KeyDamaged},
};

}  // namespace

std::optional<LibResult> statusResult(CardCommand command, uint16_t statusWord) {
    for (const StatusMeaning& meaning : StatusMeanings) {
        const uint16_t varying = statusWord & meaning.counterMask;
        if (meaning.command == command && statusWord - varying == statusValue(meaning.statusWord)) {
            return meaning.code + varying;
        }
    }
    return std::nullopt;
}

}  // namespace virel::card
