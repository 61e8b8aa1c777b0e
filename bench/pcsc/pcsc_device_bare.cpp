// SPDX-License-Identifier: GPL-3.0-or-later
// The baseline of bench/short_commands.py: the APDUs `virel-nx device` sends, sent by a bare PC/SC client to the
// first reader, with nothing around them but one context and one connection. Prints the serial number and version
// it read, as `virel-nx device` prints them, for the benchmark to check.
#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes selectApplication{0x00, 0xA4, 0x04, 0x0C, 0x0A, 'V', 'I', 'R', 'E', 'L', '_', 'P', 'S', 'C', 'H'};
const Bytes selectVersionFile{0x00, 0xA4, 0x00, 0x0C, 0x02, 0xF1, 0x40};
const Bytes readVersion{0x00, 0xB0, 0x00, 0x00, 0x00};
const Bytes getChipIdentification{0x80, 0xFE, 0x00, 0x00, 0x00};
const Bytes selectNotepadWithFcp{0x00, 0xA4, 0x00, 0x00, 0x02, 0xF2, 0x10};
const Bytes readNotepadPolicy{0x80, 0x32, 0x01, 0x00, 0x00};
constexpr uint8_t secretReferences[] = {0x05, 0x07, 0x09, 0x11};  // PIN, PUK, erase password, notepad password

struct Card {
    SCARDHANDLE handle = 0;
    const SCARD_IO_REQUEST* header = nullptr;
    bool failed = false;

    // The answer's data; the status word must be 9000 unless any is accepted (VERIFY's 63Cx tells the tries).
    Bytes send(const Bytes& apdu, bool anyStatus = false) {
        uint8_t answer[258];
        DWORD length = sizeof answer;
        if (SCardTransmit(handle, header, apdu.data(), apdu.size(), nullptr, answer, &length) != SCARD_S_SUCCESS ||
            length < 2 || (!anyStatus && (answer[length - 2] != 0x90 || answer[length - 1] != 0x00))) {
            failed = true;
            return {};
        }
        return Bytes(answer, answer + length - 2);
    }
};

}  // namespace

int main() {
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return 1;
    char readers[1024];
    DWORD size = sizeof readers;
    DWORD protocol = 0;
    Card card;
    if (SCardListReaders(context, nullptr, readers, &size) != SCARD_S_SUCCESS ||
        SCardConnect(context, readers, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card.handle,
                     &protocol) != SCARD_S_SUCCESS) {
        SCardReleaseContext(context);
        return 1;
    }
    card.header = protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
    const Bytes getSerialNumber{0x80, 0xFE, 0x06, 0x00, static_cast<uint8_t>(protocol == SCARD_PROTOCOL_T0 ? 0 : 7)};

    // In virel-nx's order: the connect's selection, the serial number and version, the connection's check, then
    // the facts shown.
    card.send(selectApplication);
    const Bytes serial = card.send(getSerialNumber);
    card.send(selectApplication);
    card.send(selectVersionFile);
    const Bytes version = card.send(readVersion);
    card.send(getSerialNumber);
    card.send(getChipIdentification);
    card.send(selectApplication);
    card.send(selectNotepadWithFcp);
    card.send(readNotepadPolicy);
    for (const uint8_t reference : secretReferences) {
        card.send(selectApplication);
        card.send({0x00, 0x20, 0x00, reference, 0x00}, true);
    }
    SCardDisconnect(card.handle, SCARD_LEAVE_CARD);
    SCardReleaseContext(context);
    if (card.failed || serial.size() < 7 || version.size() != 2) return 1;
    std::string text = "serial: ";
    for (size_t index = 0; index < 7; ++index) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", serial[index]);
        text += digits;
    }
    std::printf("%s\nversion: %u\n", text.c_str(), static_cast<unsigned>(version[0] << 8 | version[1]));
    return 0;
}
