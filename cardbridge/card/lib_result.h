// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Named result codes, so operations and tests never spell the numbers of the result table inline.
// Reader-layer codes (1-10) and library codes (101-155) share one numeric space with LibResult.
// Which status word gives which code is in the table of status_words.cpp.

#include "virel_card.h"

namespace virel::card {

namespace reader_code {
constexpr uint32_t Ok = 0;
constexpr uint32_t GeneralFailure = 1;
constexpr uint32_t NotConnected = 2;
constexpr uint32_t BadArgument = 3;
constexpr uint32_t OutOfMemory = 4;
constexpr uint32_t StatusWord = 5;  // resolve with GetSW
constexpr uint32_t Timeout = 6;
constexpr uint32_t ReaderUnavailable = 7;
constexpr uint32_t BufferTooSmall = 8;
constexpr uint32_t NoReaders = 9;
constexpr uint32_t NoService = 10;
}  // namespace reader_code

namespace code {
constexpr LibResult Ok = 0;
constexpr LibResult NoDeviceOrWrongSize = 101;
constexpr LibResult BadArgument = 102;
constexpr LibResult AccessDenied = 104;
constexpr LibResult OutputTooSmall = 106;
constexpr LibResult SecretBlocked = 108;
constexpr LibResult FileOpen = 109;
constexpr LibResult FileCreate = 110;
constexpr LibResult FileWrite = 111;
constexpr LibResult DataTooShort = 112;
constexpr LibResult DecryptionRefused = 113;
constexpr LibResult KeyDamaged = 114;
constexpr LibResult WrongSecretLength = 115;
constexpr LibResult Communication = 116;
constexpr LibResult GroupNotFound = 117;
constexpr LibResult GroupExists = 118;
constexpr LibResult GroupLimit = 119;
constexpr LibResult UnexpectedStatus = 120;
constexpr LibResult IntegrityFailed = 121;
constexpr LibResult NotGroupAdmin = 122;
constexpr LibResult NoDevice = 123;
constexpr LibResult SeveralDevices = 124;
constexpr LibResult UnsupportedVersion = 125;
constexpr LibResult GroupListMalformed = 126;
constexpr LibResult DeviceBusy = 127;       // another program held the device longer than we wait
constexpr LibResult WrongSecretBase = 140;  // + tries left
constexpr LibResult WrongSecretLast = 155;
}  // namespace code

}  // namespace virel::card
