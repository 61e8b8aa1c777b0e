// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <PCSC/winscard.h>

#include <QObject>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What SCardStatus reports about the card that answered.
struct PcscCardStatus {
    static constexpr DWORD atrCapacity = 33;

    DWORD state = 0;
    DWORD activeProtocol = 0;
    uint8_t atr[atrCapacity] = {};
    DWORD atrLength = atrCapacity;
};

// One card-presence probe of the first PC/SC reader. It only proves that a card there answers a connection and
// leaves nothing open: the context is released before the probe is gone. Outside the namespace, so that its
// meta-object's class name is "PcscHandlerPrivate".
class PcscHandlerPrivate : public QObject {
    Q_OBJECT

public:
    // ownLockedReaders: the readers our own connections keep locked (see virel::card::lockedReaderNames).
    explicit PcscHandlerPrivate(std::vector<std::string> ownLockedReaders = {});
    ~PcscHandlerPrivate() override;

    // The probe's result: 0 when a card answered, -1 when none did, else the failing PC/SC call's code.
    int32_t run();

public slots:
    void _deinitialize();

private:
    bool loadReaders();
    void checkFirstReader();
    void connectCard();

    int32_t m_lastError = -1;
    std::unique_ptr<PcscCardStatus> m_cardStatus;
    SCARDCONTEXT m_context = 0;
    std::vector<const char*> m_readers;
    bool m_connected = false;

    bool m_contextEstablished = false;
    char* m_readerText = nullptr;  // allocated by PC/SC; m_readers point into it
    std::vector<std::string> m_ownLockedReaders;
};

namespace cardbridge {

// Runs one probe (see PcscHandlerPrivate::run) and answers within `wait`: a probe held back longer by another
// program's transaction answers SCARD_E_TIMEOUT, which counts as no card yet. Call it on the channel thread.
int32_t PollCard(std::chrono::milliseconds wait);

}  // namespace cardbridge
