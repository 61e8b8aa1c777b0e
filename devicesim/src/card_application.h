// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "apdu.h"
#include "card_state.h"
#include "crypto.h"

namespace devicesim {

// The card application: command dispatch, access rules and the card's volatile session. The
// persistent content lives in CardState; every change to it raises the changed flag.
class CardApplication {
public:
    // Takes the persistent state by value; the object then owns it as m_state, and state() hands
    // out a read-only view of it.
    explicit CardApplication(CardState state);
    ~CardApplication();

    Reply process(const Command& command);
    void reset();

    const CardState& state() const { return m_state; }
    bool takeChanged();

private:
    enum class Folder { Master, Application };
    enum class Direction { Encipher, Decipher };
    // Pairs the stream cipher with the direction it was set up for. performSecurityOperation
    // refuses a piece whose direction differs, and the cipher keeps its keystream position between
    // chained pieces.
    struct CipherSession {
        Direction direction;
        std::unique_ptr<StreamCipher> cipher;
    };

    // Identity, files and secrets (file_commands.cpp, secret_commands.cpp).
    Reply select(const Command& command);
    Reply readBinary(const Command& command);
    Reply readBinaryOdd(const Command& command);
    Reply updateBinaryOdd(const Command& command);
    Reply createFile(const Command& command);
    Reply getCardData(const Command& command);
    Reply verify(const Command& command);
    Reply changeReferenceData(const Command& command);
    Reply resetRetryCounter(const Command& command);
    // Cryptography (cipher_commands.cpp).
    Reply getChallenge(const Command& command);
    Reply manageSecurityEnvironment(const Command& command);
    Reply initCipher(const Command& command);
    Reply performSecurityOperation(const Command& command);
    // Groups (group_commands.cpp).
    Reply groupCommand(const Command& command);
    Reply listGroups(const Command& command);
    Reply groupExchange(const Command& command);
    Reply createRequest(const Command& command);
    Reply createInvitation(const Command& command);
    Reply acceptInvitation(const Command& command);
    // Maintenance and duplicates (maintenance_commands.cpp).
    Reply maintenance(const Command& command);
    Reply notePolicy(const Command& command);
    Reply duplicateData(const Command& command);
    Reply readDuplicateData();
    Reply writeDuplicateData(const Command& command);
    Reply closeDuplicateImport();

    Reply dispatch(const Command& command);
    uint16_t version() const;
    bool verified(SecretRef ref) const;
    bool notepadAccess() const;
    bool writeAccess(uint16_t fileId) const;
    bool readAccess(uint16_t fileId) const;
    std::vector<ElementaryFile>& currentFolderFiles();
    ElementaryFile* findFile(Folder folder, uint16_t id);
    ElementaryFile* currentFile();
    Group* findGroup(const std::string& name);
    // Returns the DS key for mode 1 and the TT shared key for mode 2. For mode 3 it returns the
    // key of the group named by m_selectedGroup. Any other mode, or mode 3 with no matching group,
    // yields nullopt.
    std::optional<Key> modeKey(uint8_t mode) const;
    // Drops any cipher session. It is called on a security environment change, at the start of
    // every INIT, and after the last unchained piece.
    void endCipherSession();
    void eraseUserContent();
    // Raises the flag that takeChanged reports. Every change to m_state has to call this.
    void changed() { m_changed = true; }

    CardState m_state;
    bool m_changed = false;

    // Volatile: cleared by a card reset.
    std::set<uint8_t> m_verified;
    std::set<uint8_t> m_unblockedForChange;
    bool m_applicationSelected = false;
    Folder m_folder = Folder::Master;
    std::optional<uint16_t> m_currentFileId;
    // Set by MANAGE SECURITY ENVIRONMENT only to a key reference that has a cipher mode, and
    // cleared by a restore. initCipher requires its mode to equal the mode asked for in P2.
    std::optional<uint8_t> m_environmentKeyRef;
    // modeKey compares group names against this value for mode 3; with no selection, mode 3 has no
    // key.
    std::optional<std::string> m_selectedGroup;
    // Present only between a successful INIT and the last piece, or until an environment change.
    std::optional<CipherSession> m_cipherSession;
    std::optional<size_t> m_groupListPosition;
    std::optional<Bytes> m_export;
    size_t m_exportPosition = 0;
    std::optional<Bytes> m_import;
};

}  // namespace devicesim
