// SPDX-License-Identifier: GPL-3.0-or-later
#include "handle_method_call.h"

#include <array>
#include <string_view>
#include <unordered_map>

#include "buffer_rows.h"
#include "card_watch.h"
#include "channel_arguments.h"
#include "lib_result.h"
#include "log_stream.h"
#include "pcsc_handler_private.h"
#include "reader.h"
#include "virel_card.h"

namespace cardbridge {

namespace {

using hostkit::EncodableValue;
using Row = EncodableValue (*)(const ChannelArguments& arguments);

EncodableValue resultCode(LibResult code) { return static_cast<int32_t>(code); }

uint32_t versionArg(const ChannelArguments& arguments) { return static_cast<uint32_t>(arguments.GetIntArg("ver")); }

// A row that passes two string arguments to one library function and replies its result code.
template <LibResult (*function)(const char*, const char*), const char* firstKey, const char* secondKey>
EncodableValue twoTextRow(const ChannelArguments& arguments) {
    const std::string& first = arguments.GetStringArg(firstKey);
    const std::string& second = arguments.GetStringArg(secondKey);
    return resultCode(function(first.c_str(), second.c_str()));
}

template <LibResult (*function)(const char*), const char* key>
EncodableValue oneTextRow(const ChannelArguments& arguments) {
    const std::string& text = arguments.GetStringArg(key);
    return resultCode(function(text.c_str()));
}

template <LibResult (*function)(uint32_t)>
EncodableValue versionRow(const ChannelArguments& arguments) {
    return resultCode(function(versionArg(arguments)));
}

template <LibResult (*function)()>
EncodableValue plainRow(const ChannelArguments&) {
    return resultCode(function());
}

constexpr char pinKey[] = "pin";
constexpr char newPinKey[] = "new_pin";
constexpr char pukKey[] = "puk";
constexpr char newPukKey[] = "new_puk";
constexpr char pasKey[] = "pas";
constexpr char newPasKey[] = "new_pas";
constexpr char groupNameKey[] = "group_name";
constexpr char newGroupNameKey[] = "new_group_name";
constexpr char passPhraseKey[] = "pas_phr";
constexpr char destinationPukKey[] = "dst_puk";
constexpr char duplicateDataKey[] = "data";

EncodableValue initRow(const ChannelArguments&) {
    LogStream() << "Init";
    return 0;
}

// "serial" takes only the device with that serial number, "one_only" a device only when it is the only one
// attached; with neither the first found is taken.
EncodableValue connectRow(const ChannelArguments& arguments) {
    LogStream() << "Connect";
    const std::string& serial = arguments.GetStringArg("serial");
    const LibResult connected = !serial.empty() || arguments.GetBoolArg("one_only") ? ConnectToVirelBySN(serial.c_str())
                                                                                    : ConnectToVirel(nullptr, 0);
    LogStream() << "Connect end: " << connected;
    return resultCode(connected);
}

// With "serial" the connection counts as alive only while it still reaches the device with that serial number: the
// library's one connection may have been moved to another token meanwhile.
EncodableValue checkReaderRow(const ChannelArguments& arguments) {
    const LibResult usable = CheckCurrentReader();
    const std::string& serial = arguments.GetStringArg("serial");
    if (usable != 0 || serial.empty()) return resultCode(usable);
    std::array<char, 15> connected{};
    return resultCode(GetSN(connected.data()) == 0 && serial == connected.data() ? 0 : virel::card::code::NoDevice);
}

// Connects the first reader only when exactly one device answers, so that nothing is written into or wiped from
// whichever device happens to be listed first.
EncodableValue checkOneVirelRow(const ChannelArguments&) { return ConnectToVirel(nullptr, 1) == 0; }

// The attached devices as a list of maps {"reader", "serial", "version"}; the library's code when it cannot tell.
EncodableValue listDevicesRow(const ChannelArguments&) {
    // Ample for every reader name PC/SC lists: the devices are walked once, not once to size the text.
    std::string text(8192, '\0');
    auto size = static_cast<uint32_t>(text.size());
    if (const LibResult listed = ListVirels(text.data(), &size); listed != 0) return resultCode(listed);
    text.resize(size - 1);
    hostkit::EncodableList devices;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        const size_t afterSerial = line.find(' ');
        const size_t afterVersion = line.find(' ', afterSerial + 1);
        if (afterVersion == std::string::npos) continue;
        devices.emplace_back(hostkit::EncodableMap{
            {"serial", line.substr(0, afterSerial)},
            {"version", static_cast<int32_t>(std::stoul(line.substr(afterSerial + 1, afterVersion - afterSerial - 1)))},
            {"reader", line.substr(afterVersion + 1)},
        });
    }
    return devices;
}

EncodableValue getCardVersionRow(const ChannelArguments&) {
    uint32_t version = 0;
    return static_cast<int32_t>(GetCardVer(&version) == 0 ? version : 0);
}

EncodableValue getDefaultPukFlagRow(const ChannelArguments&) {
    uint8_t flag = 0;
    return GetPUKFlag(&flag) == 0 && flag != 0;
}

// The chip's identification as hexadecimal text; empty when it cannot be read.
EncodableValue getChipIdRow(const ChannelArguments&) {
    std::array<char, 2 * 255 + 1> text{};
    uint32_t size = text.size();
    return GetChipId(text.data(), &size) == 0 ? std::string(text.data()) : std::string();
}

EncodableValue getLastErrorCodeRow(const ChannelArguments&) { return static_cast<int32_t>(GetLastErrorCode()); }

EncodableValue verifyPinRow(const ChannelArguments& arguments) {
    const std::string& pin = arguments.GetStringArg(pinKey);
    return resultCode(VerifyPIN(nullWhenEmpty(pin), arguments.GetBoolArg("is_old_ver") ? 1 : 0));
}

EncodableValue verifyNotePasswordRow(const ChannelArguments& arguments) {
    const std::string& password = arguments.GetStringArg(pinKey);
    return resultCode(VerifyNotePas(nullWhenEmpty(password), 0));
}

// The tries the secret has left (0 blocked), or -1 when the device tells no count or the call failed.
EncodableValue getTriesLeftRow(const ChannelArguments& arguments) {
    uint32_t tries = VIREL_TRIES_UNKNOWN;
    const LibResult read = GetTriesLeft(static_cast<uint32_t>(arguments.GetIntArg("pas_type")), &tries);
    return read == 0 && tries != VIREL_TRIES_UNKNOWN ? static_cast<int32_t>(tries) : -1;
}

// The invitation data comes first in the library call.
EncodableValue acceptInviteForGroupRow(const ChannelArguments& arguments) {
    const std::string& groupName = arguments.GetStringArg(groupNameKey);
    const std::string& groupData = arguments.GetStringArg("group_data");
    const std::string& passPhrase = arguments.GetStringArg(passPhraseKey);
    return resultCode(AcceptInviteForGroup(groupData.c_str(), groupName.c_str(), passPhrase.c_str()));
}

EncodableValue writeNoteRow(const ChannelArguments& arguments) {
    const std::span<const uint8_t> data = arguments.GetBytesArg("data");
    return resultCode(WriteNote(data.empty() ? nullptr : data.data(), static_cast<uint32_t>(data.size()),
                                static_cast<uint32_t>(arguments.GetIntArg("off")),
                                arguments.GetBoolArg("is_second") ? 1 : 0));
}

// "timeout" (ms) bounds the probe's wait for a reader another program holds; without one the busy wait bounds it.
EncodableValue pollNfcRow(const ChannelArguments& arguments) {
    LogStream() << "PollNFC";
    const int32_t timeout = arguments.GetIntArg("timeout");
    const int32_t found = PollCard(timeout > 0 ? std::chrono::milliseconds(timeout) : virel::card::BusyWait);
    LogStream() << "PollNFC end";
    LogStream() << "ret";
    return found;
}

EncodableValue cancelNfcRow(const ChannelArguments&) {
    LogStream() << "CancelNFC";
    return 0;
}

EncodableValue finishNfcRow(const ChannelArguments&) {
    LogStream() << "fINISHNFC";
    return 0;
}

const std::unordered_map<std::string_view, Row>& methodTable() {
    static const std::unordered_map<std::string_view, Row> table = {
        // session and device identity
        {"Init", initRow},
        {"Connect", connectRow},
        {"ListDevices", listDevicesRow},
        {"Disconnect", plainRow<ReleaseVirel>},
        {"CheckOneVirel", checkOneVirelRow},
        {"CheckReader", checkReaderRow},
        {"GetSN", getSerialNumberRow},
        {"GetCardVer", getCardVersionRow},
        {"GetDefPUKFlag", getDefaultPukFlagRow},
        {"GetChipId", getChipIdRow},
        {"RepareTracBuf", plainRow<RepareTracBuf>},
        {"GetLastErrorCode", getLastErrorCodeRow},
        {"GetError", getErrorRow},
        {"CleanCard", versionRow<CleanCard>},
        {"GenDSKey", versionRow<GenDSKey>},
        // passwords
        {"VerifyPIN", verifyPinRow},
        {"VerifyClear", oneTextRow<VerifyErasePas, pinKey>},
        {"VerifyPUK", oneTextRow<VerifyPUK, pinKey>},
        {"VerifyNotePas", verifyNotePasswordRow},
        {"GetTriesLeft", getTriesLeftRow},
        {"ChangePIN", twoTextRow<ChangePIN, pinKey, newPinKey>},
        {"ChangePUK", twoTextRow<ChangePUK, pukKey, newPukKey>},
        {"ChangeClear", twoTextRow<ChangeErasePas, pasKey, newPasKey>},
        {"ChangeNotePas", twoTextRow<ChangeNotePas, pasKey, newPasKey>},
        {"UnblockPIN", twoTextRow<UnblockPIN, pukKey, newPinKey>},
        {"UnblockNotePas", twoTextRow<UnblockNotePas, pukKey, newPinKey>},
        // messages and files
        {"EncryptMes", encryptMessageRow},
        {"DecryptMes", decryptMessageRow},
        {"EncryptFile", encryptFileRow},
        {"DecryptFile", decryptFileRow},
        // groups
        {"GetGroupList", getGroupListRow},
        {"CreateGroup", twoTextRow<CreateGroup, groupNameKey, passPhraseKey>},
        {"RenameGroup", twoTextRow<RenameGroup, groupNameKey, newGroupNameKey>},
        {"DeleteGroup", oneTextRow<DeleteGroup, groupNameKey>},
        {"ChangePasPhrGroup", twoTextRow<ChangePasPhrGroup, groupNameKey, passPhraseKey>},
        {"CreateRequestForGroup", createRequestForGroupRow},
        {"CreateInviteForGroup", createInviteForGroupRow},
        {"AcceptInviteForGroup", acceptInviteForGroupRow},
        // notepad storage
        {"CreateNote", plainRow<CreateNote>},
        {"ReadNote", readNoteRow},
        {"WriteNote", writeNoteRow},
        {"ClearNote", versionRow<ClearNote>},
        {"ChangeNotePolicy", versionRow<ChangeNotePolicy>},
        {"GetNoteInf", getNoteInfoRow},
        // duplication
        {"GetDublData", getDuplicateDataRow},
        {"SetDublData", twoTextRow<SetDublData, destinationPukKey, duplicateDataKey>},
        // contactless polling
        {"PollNFC", pollNfcRow},
        {"CancelNFC", cancelNfcRow},
        {"FinishNFC", finishNfcRow},
    };
    return table;
}

}  // namespace

void HandleMethodCall(const hostkit::MethodCall& call, hostkit::MethodResult& result) {
    const ChannelArguments arguments(*call.arguments());
    const auto& table = methodTable();
    const auto row = table.find(call.method_name());
    result.Success(row == table.end() ? EncodableValue() : row->second(arguments));
}

void HandleChannelCall(const hostkit::MethodCall& call, std::unique_ptr<hostkit::MethodResult> result) {
    if (call.method_name() != "WatchCard") {
        HandleMethodCall(call, *result);
        return;
    }
    LogStream() << "WatchCard";
    uint32_t size = 0;
    std::string name;
    if (GetReaderName(nullptr, &size) == 0) {
        name.resize(size);
        if (GetReaderName(name.data(), &size) == 0) name.resize(size - 1);
    }
    cardWatch().watch(name, std::move(result));
}

}  // namespace cardbridge
