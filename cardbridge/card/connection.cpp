// SPDX-License-Identifier: GPL-3.0-or-later
// Finding and connecting the device, the small device queries and the tracking-buffer repair.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "admin_code.h"
#include "card_commands.h"
#include "card_session.h"
#include "hex_text.h"
#include "lib_result.h"
#include "text_args.h"

namespace {

using namespace virel::card;

constexpr size_t ReaderListCapacity = 1024;
constexpr uint32_t NewestVersionWithTrackingBuffer = 3;
constexpr size_t TrackingBufferWrite = 240;

// The reader names of a PC/SC multi-string, up to the first empty name or the size reported.
std::vector<const char*> readerNames(const std::array<char, ReaderListCapacity + 1>& list, uint32_t size) {
    std::vector<const char*> names;
    const size_t end = std::min<size_t>(size, ReaderListCapacity);
    for (size_t position = 0; position < end && list[position] != '\0';) {
        names.push_back(&list[position]);
        position += std::strlen(&list[position]) + 1;
    }
    return names;
}

struct ReaderListing {
    uint32_t result = 0;
    std::array<char, ReaderListCapacity + 1> list{};  // one spare NUL ends the last name in any case
    std::vector<const char*> names;
};

ReaderListing listReaders() {
    ReaderListing listing;
    uint32_t size = ReaderListCapacity;
    listing.result = ListReaders(listing.list.data(), &size);
    if (listing.result == 0) {
        listing.names = readerNames(listing.list, size);
    }
    return listing;
}

// Whether the reader holds the device; `busy` also notes a reader that another program kept longer than we wait.
bool opensAsDevice(ReaderHandle* reader, const char* name, bool& busy) {
    const uint32_t opened = OpenReader(name, reader, 0);
    const LibResult selected = opened == 0 ? command::selectApplication(reader) : opened;
    busy = busy || selected == code::DeviceBusy;
    return selected == code::Ok;
}

// What a walk that found no device tells: busy when another program kept a reader from us.
LibResult noDevice(bool busy) { return busy ? code::DeviceBusy : code::NoDevice; }

struct DeviceCount {
    size_t count = 0;
    std::string lastName;
    bool busy = false;
};

// Opens each reader, asks for the application and closes it again, whatever the outcome.
DeviceCount countDevices(ReaderHandle* reader, const std::vector<const char*>& names, const ReaderHandle* skipped) {
    DeviceCount found;
    for (const char* name : names) {
        if (IsCurrentReader(skipped, name) != 0) {
            continue;
        }
        if (opensAsDevice(reader, name, found.busy)) {
            ++found.count;
            found.lastName = name;
        }
        CloseReader(reader);
    }
    return found;
}

// A reader of ours that keeps its device locked would keep our own connect to that device waiting.
void releaseIfLocked(ReaderPtr& reader) {
    if (keepsLock(reader.get())) {
        reader.reset();
    }
}

LibResult closeContextWith(LibResult result) {
    CloseReaderContext(nullptr, nullptr);
    return result;
}

// The exactly-one walk shared by both connect functions; the connected reader comes back in `reader`.
LibResult connectTheOnlyDevice(ReaderPtr& reader, const std::vector<const char*>& names, const ReaderHandle* skipped) {
    const DeviceCount found = countDevices(reader.get(), names, skipped);
    if (found.count > 1) {
        return closeContextWith(code::SeveralDevices);
    }
    if (found.count == 0) {
        return closeContextWith(noDevice(found.busy));
    }
    if (const uint32_t reopened = OpenReader(found.lastName.c_str(), reader.get(), 0); reopened != 0) {
        return closeContextWith(noDevice(reopened == code::DeviceBusy));
    }
    return code::Ok;
}

constexpr size_t SerialDigits = 14;

std::optional<std::string> upperCaseSerial(const char* serial) {
    if (!textLengthWithin(serial, SerialDigits, SerialDigits)) {
        return std::nullopt;
    }
    std::string text(serial);
    for (char& digit : text) {
        if (std::isxdigit(static_cast<unsigned char>(digit)) == 0) {
            return std::nullopt;
        }
        digit = static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
    }
    return text;
}

// The device's serial number as GetSN writes it; empty when the device does not tell it.
std::string serialOf(ReaderHandle* reader) {
    const CardReply serial = command::getSerialNumber(reader);
    if (serial.code != code::Ok) {
        return {};
    }
    std::string text(hexTextSize(serial.data.size()), '\0');
    writeHexText(serial.data, text.data());
    text.pop_back();
    return text;
}

// One of our own connections to this reader that still reaches the card it was opened to; asking through it leaves
// the card and the secrets verified on it as they are.
ReaderHandle* liveConnectionTo(const char* name) {
    for (ReaderHandle* reader : {firstReader(), cardSession().secondReader.get()}) {
        if (reader != nullptr && IsCurrentReader(reader, name) != 0 && IsCardPowered(reader) == reader_code::Ok) {
            return reader;
        }
    }
    return nullptr;
}

// "SERIAL VERSION READER" for a device that answers on this reader; nothing for any other card.
std::optional<std::string> describeDevice(ReaderHandle* reader, const char* name) {
    if (command::selectApplication(reader) != code::Ok) {
        return std::nullopt;
    }
    const std::string serial = serialOf(reader);
    uint32_t version = 0;
    if (serial.empty() || readDeviceVersion(reader, version) != code::Ok) {
        return std::nullopt;
    }
    return serial + ' ' + std::to_string(version) + ' ' + name + '\n';
}

// Hands a text out the two-pass way of the exported functions.
LibResult copyTextOut(const std::string& text, char* text_out, uint32_t* size) {
    const auto needed = static_cast<uint32_t>(text.size() + 1);
    if (text_out == nullptr) {
        *size = needed;
        return code::Ok;
    }
    if (*size < needed) {
        return recordError(code::OutputTooSmall, nullptr);
    }
    std::memcpy(text_out, text.c_str(), needed);
    *size = needed;
    return code::Ok;
}

}  // namespace

LibResult ConnectToVirel(TransmitCallback callback, uint32_t one_only) {
    const OperationScope operation;
    const uint32_t opened = OpenReaderContext(nullptr, callback);
    if (opened != 0) {
        return opened;
    }
    ReaderPtr reader = createReader();
    if (!reader) {
        return closeContextWith(reader_code::OutOfMemory);
    }
    releaseIfLocked(cardSession().firstReader);
    releaseIfLocked(cardSession().secondReader);
    if (callback != nullptr) {
        if (command::selectApplication(reader.get()) != code::Ok) {
            return code::NoDevice;
        }
        cardSession().firstReader = std::move(reader);
        return code::Ok;
    }
    const ReaderListing listing = listReaders();
    if (listing.result != 0) {
        return closeContextWith(listing.result);
    }
    if (listing.names.empty()) {
        return closeContextWith(code::NoDevice);
    }
    if (one_only != 0) {
        const LibResult connected = connectTheOnlyDevice(reader, listing.names, nullptr);
        if (connected == code::Ok) {
            cardSession().firstReader = std::move(reader);
        }
        return connected;
    }
    bool busy = false;
    for (const char* name : listing.names) {
        if (opensAsDevice(reader.get(), name, busy)) {
            cardSession().firstReader = std::move(reader);
            return code::Ok;
        }
        CloseReader(reader.get());
    }
    return closeContextWith(noDevice(busy));
}

LibResult ConnectToVirelBySN(const char* serial) {
    const OperationScope operation;
    const bool anyOne = serial == nullptr || serial[0] == '\0';
    const std::optional<std::string> wanted = anyOne ? std::string() : upperCaseSerial(serial);
    if (!wanted) {
        return recordError(code::BadArgument, nullptr);
    }
    const auto isWanted = [&](ReaderHandle* reader) { return anyOne || serialOf(reader) == *wanted; };
    ReaderHandle* current = callbackTransportActive() ? nullptr : firstReader();
    if (!anyOne && current != nullptr && IsCardPowered(current) == reader_code::Ok && isWanted(current)) {
        return code::Ok;
    }
    const uint32_t opened = OpenReaderContext(nullptr, nullptr);
    if (opened != 0) {
        return opened;
    }
    releaseIfLocked(cardSession().firstReader);
    releaseIfLocked(cardSession().secondReader);
    current = firstReader();
    const ReaderListing listing = listReaders();
    if (listing.result != 0) {
        return closeContextWith(listing.result);
    }
    // The reader of our own live connection is asked through it (a connection of its own would wait for the lock
    // ours keeps); every other reader gets a connection of its own, and those not kept are let go without resetting
    // their cards, so a token another program works with keeps what was verified on it.
    ReaderPtr found;
    bool keepCurrent = false;
    bool busy = false;
    for (const char* name : listing.names) {
        ReaderPtr probe;
        if (current != nullptr && IsCurrentReader(current, name) != 0 && IsCardPowered(current) == reader_code::Ok) {
            if (!isWanted(current)) {
                continue;
            }
        } else {
            probe = createReader();
            if (!probe) {
                return closeContextWith(reader_code::OutOfMemory);
            }
            if (!opensAsDevice(probe.get(), name, busy) || !isWanted(probe.get())) {
                continue;
            }
        }
        if (found || keepCurrent) {
            return closeContextWith(code::SeveralDevices);
        }
        keepCurrent = !probe;
        found = std::move(probe);
        if (!anyOne) {
            break;
        }
    }
    // A reader held by another program may hold a second device: the only one cannot be told then.
    if (anyOne && busy) {
        return closeContextWith(code::DeviceBusy);
    }
    if (keepCurrent) {
        return code::Ok;
    }
    if (!found) {
        return closeContextWith(noDevice(busy));
    }
    cardSession().firstReader = std::move(found);
    return code::Ok;
}

LibResult ListVirels(char* text_out, uint32_t* size) {
    const OperationScope operation;
    if (size == nullptr) {
        return recordError(code::BadArgument, nullptr);
    }
    const uint32_t opened = OpenReaderContext(nullptr, nullptr);
    if (opened != 0) {
        return opened;
    }
    const ReaderListing listing = listReaders();
    if (listing.result != 0) {
        return closeContextWith(listing.result);
    }
    std::string devices;
    bool busy = false;
    for (const char* name : listing.names) {
        if (ReaderHandle* connected = liveConnectionTo(name)) {
            devices += describeDevice(connected, name).value_or(std::string());
            continue;
        }
        ReaderPtr probe = createReader();
        if (!probe) {
            return closeContextWith(reader_code::OutOfMemory);
        }
        if (opensAsDevice(probe.get(), name, busy)) {
            devices += describeDevice(probe.get(), name).value_or(std::string());
        }
    }
    // A reader we could not look into may hold a device: a list without it would tell a wrong count.
    return closeContextWith(busy ? code::DeviceBusy : copyTextOut(devices, text_out, size));
}

LibResult GetReaderName(char* text_out, uint32_t* size) {
    if (size == nullptr) {
        return recordError(code::BadArgument, nullptr);
    }
    const ReaderHandle* reader = firstReader();
    if (reader == nullptr || readerName(reader).empty()) {
        return recordError(code::NoDeviceOrWrongSize, nullptr);
    }
    return copyTextOut(readerName(reader), text_out, size);
}

LibResult ConnectToSecondVirel(void) {
    const OperationScope operation;
    const uint32_t opened = OpenReaderContext(nullptr, nullptr);
    if (opened != 0) {
        return opened;
    }
    ReaderPtr reader = createReader();
    if (!reader) {
        return closeContextWith(reader_code::OutOfMemory);
    }
    releaseIfLocked(cardSession().secondReader);
    const ReaderListing listing = listReaders();
    if (listing.result != 0) {
        return closeContextWith(listing.result);
    }
    const LibResult connected = connectTheOnlyDevice(reader, listing.names, firstReader());
    if (connected == code::Ok) {
        cardSession().secondReader = std::move(reader);
    }
    return connected;
}

LibResult ReleaseVirel(void) {
    endHeldLocks();
    return code::Ok;
}

LibResult CheckCurrentReader(void) {
    ReaderHandle* reader = firstReader();
    if (reader == nullptr) {
        return recordError(code::NoDeviceOrWrongSize, nullptr);
    }
    return IsCardPowered(reader);
}

LibResult GetSN(char* text_out) {
    const OperationScope operation;
    if (text_out == nullptr) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = firstReader();
    const CardReply serial = command::getSerialNumber(reader);
    if (serial.code != code::Ok) {
        return recordError(serial.code, reader);
    }
    writeHexText(serial.data, text_out);
    return code::Ok;
}

LibResult GetChipId(char* text_out, uint32_t* size) {
    const OperationScope operation;
    if (size == nullptr) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = firstReader();
    const CardReply chip = command::getChipIdentification(reader);
    if (chip.code != code::Ok) {
        return recordError(chip.code, reader);
    }
    const auto needed = static_cast<uint32_t>(hexTextSize(chip.data.size()));
    if (text_out == nullptr) {
        *size = needed;
        return code::Ok;
    }
    if (*size < needed) {
        return recordError(code::OutputTooSmall, nullptr);
    }
    writeHexText(chip.data, text_out);
    *size = needed;
    return code::Ok;
}

LibResult GetCardVer(uint32_t* version_out) {
    const OperationScope operation;
    if (version_out == nullptr) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = firstReader();
    if (LibResult failed = recordError(command::selectApplication(reader), reader)) {
        return failed;
    }
    uint32_t version = 0;
    if (LibResult failed = recordError(readDeviceVersion(reader, version), reader)) {
        return failed;
    }
    *version_out = version;
    return code::Ok;
}

LibResult GetPUKFlag(uint8_t* flag_out) {
    const OperationScope operation;
    if (flag_out == nullptr) {
        return recordError(code::BadArgument, nullptr);
    }
    ReaderHandle* reader = firstReader();
    if (LibResult failed = recordError(command::selectApplication(reader), reader)) {
        return failed;
    }
    if (command::selectFile(reader, FileId::PukMarker) != code::Ok) {
        *flag_out = 0;  // devices without the marker file never report a factory PUK
        return code::Ok;
    }
    const CardReply marker = command::readBinaryOdd(reader, 0, 1);
    if (LibResult failed = recordError(marker.code, reader)) {
        return failed;
    }
    if (!marker.data.empty() && marker.data[0] == 0) {
        *flag_out = 1;
    }
    return code::Ok;
}

LibResult RepareTracBuf(void) {
    const OperationScope operation;
    ReaderHandle* reader = firstReader();
    if (LibResult failed = recordError(command::selectApplication(reader), reader)) {
        return failed;
    }
    uint32_t version = 0;
    if (LibResult failed = recordError(readDeviceVersion(reader, version), reader)) {
        return failed;
    }
    if (version > NewestVersionWithTrackingBuffer) {
        return code::Ok;
    }
    if (LibResult failed = recordError(command::selectFile(reader, FileId::Master), reader)) {
        return failed;
    }
    if (command::selectFile(reader, FileId::TrackingBuffer) != code::Ok) {
        const std::optional<SecureBuffer> adminCode = adminAccessCode();
        if (!adminCode) {
            return recordError(code::BadArgument, nullptr);
        }
        if (LibResult failed = recordError(command::verify(reader, SecretReference::AdminCode, *adminCode), reader)) {
            return failed;
        }
        if (LibResult failed = recordError(command::createFile(reader, FileTemplate::TrackingBuffer), reader)) {
            return failed;
        }
    }
    const std::array<uint8_t, TrackingBufferWrite> fill = [] {
        std::array<uint8_t, TrackingBufferWrite> bytes{};
        bytes.fill(TrackingFill);
        return bytes;
    }();
    for (int write = 0; write < 2; ++write) {
        if (LibResult failed = recordError(command::updateBinaryOdd(reader, 0, fill), reader)) {
            return failed;
        }
    }
    return code::Ok;
}
