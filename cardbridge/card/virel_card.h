// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/*
 * The VIREL card access library: flat C functions over the device, each returning a numeric result code.
 * Call them from one thread at a time: the library keeps one global session and no locks of its own.
 * Other programs may share the device through PC/SC: each operation locks the device with a PC/SC transaction
 * for its whole command sequence, a stream keeps it from its first chunk to its last, and a verified secret
 * keeps it until ReleaseVirel, which resets the card. A device another program holds longer than the
 * library waits (10 seconds) gives 127.
 * Outputs go into caller-owned buffers whose size is passed in and out; a null output buffer asks only
 * for the size. After a failure, GetError gives the user's message for the last recorded code.
 *
 * Result codes
 *   0        success
 *   Reader layer (also passed on by some library functions where noted):
 *   1        general reader failure (a reply without a status word, any PC/SC error not listed here)
 *   2        not connected: no PC/SC context, or the reader holds no card connection
 *   3        bad argument; from Transmit also a response larger than the caller's buffer
 *   4        out of memory
 *   5        the card answered a status word other than 9000; GetSW gives it
 *   6        timeout
 *   7        unknown or unavailable reader
 *   8        buffer too small
 *   9        no readers
 *   10       no PC/SC service
 *   Library:
 *   101      no device connected, or the device answered data of the wrong size
 *   102      an argument is missing, malformed or out of range
 *   104      access denied: the device wants a secret presented first (status word 6982)
 *   106      the output buffer is too small
 *   108      the secret is blocked (6983 to VERIFY)
 *   109-111  file open, create and write failures of the host's own file handling; no function here
 *            returns them, GetError knows their messages
 *   112      encrypted data too short: a damaged stream
 *   113      decryption refused: wrong pass phrase, group or device (63C0 to anything but VERIFY)
 *   114      the key on the device is damaged (6A83)
 *   115      the secret has a length the device refuses (6700 to VERIFY or CHANGE REFERENCE DATA)
 *   116      communication failure: the exchange failed before a status word came back; also what most
 *            operations give when no device is connected
 *   117      no group of that name (6A88 to a group command)
 *   118      a group of that name exists (6984 to a group command)
 *   119      no room for another group (6A84, or 6B00 to CREATE GROUP)
 *   120      a status word the operation has no meaning for
 *   121      the decrypted file fails its CRC-32 check
 *   122      only the group's administrator may do this (6985 to a group command)
 *   123      no device found
 *   124      more than one device found where exactly one is wanted
 *   125      the device version does not offer the operation
 *   126      the device's group list is malformed
 *   127      the device is busy: another program held it longer than the library waits (also a PC/SC
 *            sharing violation on connecting); "Device failures" below include it
 *   140-155  wrong secret; the code minus 140 is the number of tries left (63Cx to VERIFY)
 *   0x8010xxxx  a PC/SC error code passed on unchanged where noted
 *
 * "Device failures" below stands for 116, 127 and the status-word results 104, 113, 114 and 120, which any
 * operation that exchanges commands with the device can give.
 *
 * Recording: library functions store each failure they return as the last error, for GetError, unless
 * noted otherwise. A success leaves the last error as it was; only GetGroupList clears it. Reader-layer
 * functions record nothing.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma GCC visibility push(default)

typedef uint32_t LibResult;
typedef struct ReaderHandle ReaderHandle; /* opaque here */
/*
 * Replaces PC/SC: the library hands each command APDU to the callback, which writes the response (data
 * and status word) to `response` and its length to `*response_length`, which holds the capacity, 258 bytes,
 * on input. A reply shorter than a status word or longer than 258 bytes fails the exchange with 1.
 */
typedef void (*TransmitCallback)(const uint8_t* apdu, uint32_t apdu_length, uint8_t* response,
                                 uint32_t* response_length);

/* reader layer */

/**
 * @brief Selects the transport: a transmit callback, or a new PC/SC context.
 *
 * With a callback every reader function works through it and needs no context. Without one a PC/SC context
 * (system scope) is established and replaces the previous one, which is released once no reader opened in
 * it remains. A null callback also ends an installed callback transport.
 *
 * @param[in] reserved  Ignored.
 * @param[in] callback  The transmit callback, or NULL for PC/SC.
 *
 * @return 0, or the PC/SC error code of establishing the context, unchanged.
 */
uint32_t OpenReaderContext(void* reserved, TransmitCallback callback);

/**
 * @brief Gives up the current PC/SC context.
 *
 * A context that a connected reader still uses is released when that reader is. The callback transport,
 * if installed, stays.
 *
 * @param[in] reserved1  Ignored.
 * @param[in] reserved2  Ignored.
 *
 * @retval 0  Done (also with no context or on the callback transport).
 * @retval 1  PC/SC refused to release the context.
 */
uint32_t CloseReaderContext(void* reserved1, void* reserved2);

/**
 * @brief Lists the PC/SC readers as a multi-string: NUL-terminated names, then one more NUL.
 *
 * A NULL buffer asks for the length. *size holds the buffer's capacity in bytes on input and the length of
 * the list, final NUL included, on output.
 *
 * @param[out]    buffer  Receives the list, or NULL to ask for its length.
 * @param[in,out] size    Capacity in, list length out.
 *
 * @retval 0           Success; on the callback transport nothing is written and *size is unchanged.
 * @retval 2           No PC/SC context.
 * @retval 0x80100004  size is NULL (SCARD_E_INVALID_PARAMETER).
 * @retval 0x8010xxxx  Any other PC/SC error of the listing, unchanged: 0x80100008 the buffer is too
 *                     small, 0x8010002E no readers.
 */
uint32_t ListReaders(char* buffer, uint32_t* size);

/**
 * @brief Whether a reader is the one of the given name.
 *
 * @param[in] reader  A reader, or NULL.
 * @param[in] name    A reader name, or NULL.
 *
 * @return 1 when both are given and the reader carries exactly that name, else 0 (always 0 on the callback
 *         transport, where readers have no names).
 */
int IsCurrentReader(const ReaderHandle* reader, const char* name);

/**
 * @brief Checks that the reader's card is still there and usable.
 *
 * @param[in] reader  The reader.
 *
 * @retval 0           The card is present and powered (both state bits set, whatever else the service reports) and
 *                     is the card the reader connected to (a reset card is, and the connection takes note of the
 *                     reset); always 0 on the callback transport.
 * @retval 2           The reader holds no card connection.
 * @retval 3           reader is NULL.
 * @retval other       Any other state: the state bits themselves, as SCardStatus gives them; or the PC/SC
 *                     error of SCardStatus, unchanged (0x80100069 the card was taken out since).
 */
uint32_t IsCardPowered(ReaderHandle* reader);

/**
 * @brief Whether the reader's card talks T=0.
 *
 * @param[in] reader  A reader, or NULL.
 *
 * @return 1 for a PC/SC connection with protocol T=0, else 0.
 */
int IsReaderProtocolT0(const ReaderHandle* reader);

/**
 * @brief Connects a reader handle to the card in the named reader, T=0 or T=1.
 *
 * A connection the handle already holds is dropped first, leaving its card as it is. The name is kept even
 * when connecting fails. The PC/SC result stays available through ReaderGetLastError.
 *
 * @param[in] name       The reader's name, or NULL to reconnect to the name the handle has.
 * @param[in] reader     The handle to connect.
 * @param[in] exclusive  Non-zero for exclusive access, 0 for shared.
 *
 * @retval 0           Connected; on the callback transport nothing is done.
 * @retval 2           No PC/SC context.
 * @retval 3           reader is NULL, name is empty, or name is NULL and the handle has no name yet.
 * @retval 4           Out of memory for the name.
 * @retval 1, 6-10     The connection failed (see the reader-layer codes).
 */
uint32_t OpenReader(const char* name, ReaderHandle* reader, uint32_t exclusive);

/**
 * @brief Sends one command APDU and receives the response data.
 *
 * A bare 61xx answer is followed by GET RESPONSE with Le = xx, a bare 6Cxx by the command's header with
 * Le = xx, each asking no more than the response buffer holds; the follow-up's answer is the result. The status word
 * stays with the reader for GetSW and is not part of the data. At most 256 data bytes come back.
 *
 * @param[in]     apdu             The command, at least 4 bytes.
 * @param[in]     length           Its length.
 * @param[out]    response         Receives the response data, or NULL to discard it.
 * @param[in,out] response_length  Capacity in, data length out; NULL discards the data.
 * @param[in]     reader           The connected reader.
 *
 * @retval 0           The card answered 9000 (or 61xx after a follow-up).
 * @retval 1           A reply shorter than a status word, or a PC/SC failure not listed here.
 * @retval 2           The reader holds no card connection (PC/SC only).
 * @retval 3           reader or apdu is NULL, length is under 4, or the data exceed *response_length;
 *                     then nothing is copied and *response_length is unchanged.
 * @retval 5           Any other status word; GetSW gives it.
 * @retval 6-10        The PC/SC exchange failed (see the reader-layer codes).
 */
uint32_t Transmit(const uint8_t* apdu, uint32_t length, uint8_t* response, uint32_t* response_length,
                  ReaderHandle* reader);

/**
 * @brief The status word of the reader's last answered command.
 *
 * @param[in] reader  A reader, or NULL.
 *
 * @return The status word, or 0 for a NULL reader or one that has not received an answer.
 */
uint16_t GetSW(const ReaderHandle* reader);

/**
 * @brief The transport result of the reader's last PC/SC call or callback exchange.
 *
 * @param[in] reader  A reader, or NULL.
 *
 * @return The PC/SC result of the last SCardConnect, SCardTransmit, SCardStatus or SCardDisconnect,
 *         unchanged; on the callback transport 0, or 1 when the callback's reply was unusable; 0 for NULL.
 */
uint32_t ReaderGetLastError(const ReaderHandle* reader);

/**
 * @brief Disconnects the reader, resetting its card.
 *
 * The handle lets go of its card connection and of its share of the PC/SC context, whatever the result.
 *
 * @param[in] reader  The reader.
 *
 * @retval 0           Disconnected, or there was no connection; nothing is done on the callback transport.
 * @retval 3           reader is NULL.
 * @retval 1, 6-10     The disconnection failed (see the reader-layer codes).
 */
uint32_t CloseReader(ReaderHandle* reader);

/* connection, queries, errors */

/**
 * @brief Connects the library to a device; it becomes the first device of every later call.
 *
 * Opens the transport as OpenReaderContext does. Through the callback the device must answer SELECT of the
 * application. Through PC/SC the readers are tried in listed order; those probed but not kept are
 * closed, which resets their cards. A previously connected device is let go (not reset) only on success.
 * The result is not recorded.
 *
 * @param[in] callback  A transmit callback, or NULL for PC/SC.
 * @param[in] one_only  Non-zero: exactly one reader may hold a device. 0: the first device found is taken.
 *
 * @retval 0           Connected.
 * @retval 4           Out of memory.
 * @retval 123         No device answered (through the callback: SELECT of the application failed).
 * @retval 124         one_only is set and several devices answered.
 * @retval 127         No device answered and another program held a reader longer than the library waits.
 * @retval 0x8010xxxx  PC/SC failed to establish the context or to list the readers, unchanged
 *                     (0x8010002E no readers, 0x8010001D no PC/SC service).
 */
LibResult ConnectToVirel(TransmitCallback callback, uint32_t one_only);

/**
 * @brief Connects the library to the device with this serial number, or to the only device attached; it becomes the
 *        first device of every later call.
 *
 * Through PC/SC only. A first device that is still the same card with this serial number is kept as it is. Otherwise
 * the readers are walked in listed order and only the device that answers with the serial number is kept (with no
 * serial number: the one device that answers, when no other does). Readers that are looked into but not kept are let
 * go without resetting their cards. A previously connected device is let go (not reset) only on success.
 * The result is not recorded, except a malformed serial number.
 *
 * @param[in] serial  14 hexadecimal digits, either case; NULL or empty for the only device attached.
 *
 * @retval 0           Connected.
 * @retval 4           Out of memory.
 * @retval 102         serial is not 14 hexadecimal digits (recorded).
 * @retval 123         No attached device has this serial number (no device at all).
 * @retval 124         No serial number was given and several devices answered.
 * @retval 127         It was not found, or no serial number was given, and another program held a reader longer than
 *                     the library waits.
 * @retval 0x8010xxxx  PC/SC failed to establish the context or to list the readers, unchanged.
 */
LibResult ConnectToVirelBySN(const char* serial);

/**
 * @brief The attached devices: one line per reader that holds one, "SERIAL VERSION READER\n", in listed order.
 *
 * Through PC/SC only. Each reader is asked for the application, the serial number and the version: through our own
 * connection where one still reaches its card, else through a connection of its own that is let go without resetting
 * the card.
 * A NULL text_out asks for the length. *size holds the buffer's capacity in bytes on input and the text's length,
 * NUL included, on output. No device gives the empty text.
 *
 * @param[out]    text_out  Receives the text, or NULL to ask for its length.
 * @param[in,out] size      Capacity in, text length out.
 *
 * @retval 0           Success.
 * @retval 102         size is NULL (recorded).
 * @retval 106         The buffer is too small (recorded).
 * @retval 127         Another program held a reader longer than the library waits.
 * @retval 0x8010xxxx  PC/SC failed to establish the context or to list the readers, unchanged.
 */
LibResult ListVirels(char* text_out, uint32_t* size);

/**
 * @brief The PC/SC name of the first device's reader.
 *
 * @param[out]    text_out  Receives the name and a NUL, or NULL to ask for the length.
 * @param[in,out] size      Capacity in, length with the NUL out.
 *
 * @retval 0    Success.
 * @retval 101  No first device, or it has no reader name (the callback transport); recorded.
 * @retval 102  size is NULL (recorded).
 * @retval 106  The buffer is too small (recorded).
 */
LibResult GetReaderName(char* text_out, uint32_t* size);

/**
 * @brief Connects a second device, the target of MakeDublCard, WriteNote and GetNoteInf with second_device.
 *
 * Works through PC/SC only (an installed callback transport is ended). Exactly one reader other than the
 * first device's may hold a device. The result is not recorded.
 *
 * @retval 0           Connected.
 * @retval 4           Out of memory.
 * @retval 123         No second device.
 * @retval 124         More than one.
 * @retval 127         No second device answered and another program held a reader longer than the library waits.
 * @retval 0x8010xxxx  PC/SC failed to establish the context or to list the readers, unchanged.
 */
LibResult ConnectToSecondVirel(void);

/**
 * @brief Ends the operation on the devices and lets other programs at them.
 *
 * Gives back the PC/SC transaction that a verified secret or an open stream kept for this process, resetting the
 * card on the way, so neither outlives the operation that needed it. The connections stay: the next operation
 * presents its secret again.
 *
 * @retval 0  Always.
 */
LibResult ReleaseVirel(void);

/**
 * @brief Checks the first device's card as IsCardPowered does.
 *
 * @retval 101    No device is connected (recorded).
 * @retval other  IsCardPowered's result for the first device, not recorded.
 */
LibResult CheckCurrentReader(void);

/**
 * @brief Reads the device's serial number.
 *
 * @param[out] text_out  At least 15 bytes: receives 14 upper-case hexadecimal digits and a NUL.
 *
 * @retval 0                    Success.
 * @retval 1                    The device answered fewer than 7 bytes.
 * @retval 102                  text_out is NULL.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult GetSN(char* text_out); /* at least 15 bytes */

/**
 * @brief Reads the identification of the device's chip (GET CHIP IDENTIFICATION) as upper-case hexadecimal text.
 *
 * A NULL text_out asks for the length. *size holds the buffer's capacity in bytes on input and the text's
 * length, NUL included, on output.
 *
 * @param[out]    text_out  Receives the text, or NULL to ask for its length.
 * @param[in,out] size      Capacity in, text length out.
 *
 * @retval 0                    Success.
 * @retval 102                  size is NULL.
 * @retval 106                  The buffer is too small.
 * @retval 1-3, 6-10            The reader-layer failure of the exchange (3 with no device).
 * @retval 104/113/114/120      Device failures.
 */
LibResult GetChipId(char* text_out, uint32_t* size);

/**
 * @brief Reads the device version; the oldest devices, without a version file, are version 0.
 *
 * @param[out] version_out  Receives the version; written on success only.
 *
 * @retval 0                    Success.
 * @retval 102                  version_out is NULL.
 * @retval 116                  Reading the version file failed or it does not hold exactly two bytes.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult GetCardVer(uint32_t* version_out);

/**
 * @brief Tells whether the device still has its factory PUK.
 *
 * @param[out] flag_out  Set to 1 for the factory PUK. Set to 0 when the device has no PUK marker file (it
 *                       never reports one); left as it was when the marker shows the PUK changed, so the
 *                       caller sets it to 0 first.
 *
 * @retval 0                    Success.
 * @retval 102                  flag_out is NULL.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult GetPUKFlag(uint8_t* flag_out);

/**
 * @brief Refills the tracking buffer of devices up to version 3, creating it when it is missing.
 *
 * Creating it presents the administrative access code from the VIREL_ADMIN_CODE setting.
 *
 * @retval 0                    Done, or nothing to do on a newer device.
 * @retval 102                  The buffer is missing and the setting is unset or malformed.
 * @retval 108, 115, 140-155    The device refused the access code.
 * @retval 116                  Reading the device version failed.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult RepareTracBuf(void);

/**
 * @brief The reader-layer result of the last group request, invitation or acceptance exchange.
 *
 * @return Transmit's result for that command before it was given a meaning: 0, 5 for any status word, 3
 *         with no device connected, another reader-layer code; 0 before any such exchange. An operation
 *         that fails before it reaches that command leaves the value as it was.
 */
uint32_t GetLastErrorCode(void);

/**
 * @brief The user's message, in Russian and UTF-8, for the last recorded result code.
 *
 * A NULL text_out asks for the length. *size holds the buffer's capacity in bytes on input and the
 * message's length, NUL included, on output. Codes 140-155 give the wrong-secret message ending in the
 * tries left; codes without a message give "Неизвестная ошибка."; before any failure the message is "OK".
 *
 * @param[out]    text_out  Receives the message, or NULL to ask for its length.
 * @param[in,out] size      Capacity in, message length out.
 *
 * @retval 0    Success.
 * @retval 102  size is NULL (not recorded, so the error asked about stays).
 * @retval 106  The buffer is too small; this is recorded and replaces the error asked about.
 */
LibResult GetError(char* text_out, uint32_t* size);

/* passwords */

/*
 * Secrets are NUL-terminated texts sent as they are; the device checks their lengths and counts the tries.
 * Presenting a secret answers 0, 140-155 (wrong, with the tries left), 108 (blocked) or 115 (length).
 * A secret over 255 bytes is refused with 102 before anything is sent.
 */

/**
 * @brief Presents the PIN, or asks how many tries it has left.
 *
 * @param[in] pin          The PIN, or NULL to send VERIFY without data: an answer of 140-155 then gives
 *                         the tries left.
 * @param[in] old_version  Bit 0 set: an old device that counts presentations in its tracking buffer, which
 *                         is refilled before the PIN goes out.
 *
 * @retval 0                    Accepted.
 * @retval 3                    The PIN is empty.
 * @retval 102                  The PIN is over 255 bytes.
 * @retval 108, 115, 140-155    Refused (see above).
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult VerifyPIN(const char* pin, uint32_t old_version);

/**
 * @brief Presents the notepad password, or asks for its tries left; as VerifyPIN.
 */
LibResult VerifyNotePas(const char* password, uint32_t old_version);

/* The secrets of GetTriesLeft. */
#define VIREL_SECRET_PIN 0u
#define VIREL_SECRET_PUK 1u
#define VIREL_SECRET_ERASE 2u
#define VIREL_SECRET_NOTEPAD 3u
/* The tries of a secret already presented since the device was connected: the device does not tell them. */
#define VIREL_TRIES_UNKNOWN 0xFFFFFFFFu

/**
 * @brief Asks the device how many tries a secret has left, without spending one (VERIFY without data).
 *
 * A blocked secret is a success with 0 tries, so that a caller about to ask for the secret reads one number
 * and records no error; a wrong secret with no tries left (63C0) reads the same.
 *
 * @param[in]  secret     VIREL_SECRET_PIN, VIREL_SECRET_PUK, VIREL_SECRET_ERASE or VIREL_SECRET_NOTEPAD.
 * @param[out] tries_out  Receives the tries left (0-15), 0 for a blocked secret, or VIREL_TRIES_UNKNOWN when
 *                        the secret is already presented; VIREL_TRIES_UNKNOWN on any failure.
 *
 * @retval 0                    Success.
 * @retval 102                  tries_out is NULL or secret is none of the four.
 * @retval 115                  The device refused the empty VERIFY's length.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult GetTriesLeft(uint32_t secret, uint32_t* tries_out);

/**
 * @brief Presents the PUK.
 *
 * @param[in] puk  The PUK.
 *
 * @retval 0                    Accepted.
 * @retval 3                    The PUK is empty.
 * @retval 102                  puk is NULL or over 255 bytes.
 * @retval 108, 115, 140-155    Refused.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult VerifyPUK(const char* puk);

/**
 * @brief Presents the erase password; as VerifyPUK.
 */
LibResult VerifyErasePas(const char* password);

/**
 * @brief Unblocks the PIN with the PUK: the PUK is presented, the PIN's retry counter reset and the new PIN
 *        set.
 *
 * @param[in] puk      The PUK, 1-255 bytes.
 * @param[in] new_pin  The new PIN, or NULL to reset the counter only.
 *
 * @retval 0                    Done.
 * @retval 3                    new_pin is empty; the counter is reset by then.
 * @retval 102                  The PUK is missing, empty or too long, or the new PIN is over 255 bytes.
 * @retval 108, 115, 140-155    The PUK was refused.
 * @retval 115                  The device refused the new PIN's length.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult UnblockPIN(const char* puk, const char* new_pin);

/**
 * @brief Unblocks the notepad password with the PUK; as UnblockPIN.
 */
LibResult UnblockNotePas(const char* puk, const char* new_password);

/**
 * @brief Changes the PIN: the old one is presented, then the new one set.
 *
 * @param[in] old_pin  The current PIN, 1-255 bytes.
 * @param[in] new_pin  The new PIN, 1-255 bytes.
 *
 * @retval 0                    Done.
 * @retval 102                  Either is missing, empty or over 255 bytes.
 * @retval 108, 115, 140-155    The old PIN was refused.
 * @retval 115                  The device refused the new PIN's length.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult ChangePIN(const char* old_pin, const char* new_pin);

/**
 * @brief Changes the erase password; as ChangePIN.
 */
LibResult ChangeErasePas(const char* old_password, const char* new_password);

/**
 * @brief Changes the notepad password; as ChangePIN.
 */
LibResult ChangeNotePas(const char* old_password, const char* new_password);

/**
 * @brief Changes the PUK as ChangePIN does, then marks in the device's PUK marker file (where there is
 *        one) that the factory PUK is gone, for GetPUKFlag.
 *
 * @retval 0                    Done.
 * @retval 102                  Either PUK is missing, empty or over 255 bytes.
 * @retval 108, 115, 140-155    The old PUK was refused.
 * @retval 115                  The device refused the new PUK's length.
 * @retval 104/113/114/116/120  Device failures, the marker's included (the PUK is changed by then).
 */
LibResult ChangePUK(const char* old_puk, const char* new_puk);

/* encryption */

/*
 * Modes: 1 DS (the device's own key), 2 TT, 3 GR (a group's key; group_name names the group, 1-64 bytes).
 * The pass phrase may be empty or NULL and at most 219 bytes; a longer one gives 102 after the device's
 * security environment is set. In mode 3 a missing group gives 117.
 */

/**
 * @brief Encrypts a text on the device into hexadecimal text: the session header, then the cipher text.
 *
 * A NULL output asks for the size, without contacting the device. *size holds the buffer's capacity on
 * input and the text's length, NUL included, on output (2 * (36 + length of text) + 1).
 *
 * @param[in]     text         The text, not empty.
 * @param[out]    output       Receives the upper-case hexadecimal text, or NULL to ask for its size. When
 *                             *size > 0 it is emptied once text and size are accepted, so a later failure
 *                             leaves an empty text.
 * @param[in,out] size         Capacity in, text length out.
 * @param[in]     mode         1-3.
 * @param[in]     pass_phrase  The pass phrase, or NULL for none.
 * @param[in]     group_name   The group, in mode 3.
 *
 * @retval 0                    Success.
 * @retval 101                  No device is connected, or the device answered data of the wrong size.
 * @retval 102                  text is NULL or empty, size is NULL, the mode or group name is unusable, or
 *                              the pass phrase is too long.
 * @retval 106                  The output buffer is too small (the device work is done by then).
 * @retval 117                  Mode 3: no such group.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult EncryptMes(const char* text, char* output, uint32_t* size, uint32_t mode, const char* pass_phrase,
                     const char* group_name);

/**
 * @brief Decrypts the hexadecimal text of EncryptMes on the device.
 *
 * The text may have single spaces or tabs after each digit pair, and digits of either case. A NULL output
 * asks for the size, without contacting the device: the plain text's length plus its NUL. *size holds the
 * buffer's capacity on input and the plain text's length, NUL included, on output.
 *
 * @param[in]     hex_text     The text, at least 37 bytes' worth of digits.
 * @param[out]    output       Receives the plain text and a NUL, or NULL to ask for the size. When *size > 0
 *                             it is emptied once the text's length is accepted, so a later failure leaves
 *                             an empty text.
 * @param[in,out] size         Capacity in, plain text length with its NUL out.
 * @param[in]     mode         1-3, as encrypted.
 * @param[in]     pass_phrase  The pass phrase, or NULL for none.
 * @param[in]     group_name   The group, in mode 3.
 *
 * @retval 0                    Success.
 * @retval 101                  No device is connected, or the device answered data of the wrong size.
 * @retval 102                  hex_text or size is NULL, the text is short, odd or not hexadecimal, the mode
 *                              or group name is unusable, or the pass phrase is too long.
 * @retval 106                  The output buffer is too small (the device work is done by then).
 * @retval 113                  The device refused: wrong pass phrase, group or device.
 * @retval 117                  Mode 3: no such group.
 * @retval 104/114/116/120      Device failures.
 */
LibResult DecryptMes(const char* hex_text, char* output, uint32_t* size, uint32_t mode, const char* pass_phrase,
                     const char* group_name);

/*
 * File data is encrypted as one stream, cut into chunks by the caller; one stream is under way at a time.
 * Each chunk's flags are FileChunkFlag values combined with |. Every chunk of a stream has the same
 * host-cipher flag. A stream is a 48-byte header (in mode 3 with the host cipher followed by the 32-byte
 * enciphered key), the cipher text and a CRC-32 trailer. Any failure, 106 included, ends the stream.
 */
typedef enum FileChunkFlag {
    /* the application's fast mode: the host enciphers with a session key the device issues; mode 3
       carries that key enciphered in the stream */
    FileChunkHostCipher = 0x1,
    /* opens the stream, dropping one under way; mode, pass phrase and group count only here */
    FileChunkFirst = 0x100,
    /* closes the stream */
    FileChunkLast = 0x200
} FileChunkFlag;

/**
 * @brief Encrypts one chunk of a file stream.
 *
 * A NULL output asks for the size, without contacting the device or touching the stream: length, plus 48
 * on a first chunk (80 in mode 3 with the host cipher), plus 4 on a last chunk. *output_length holds the
 * buffer's capacity on input and the output's length on output.
 *
 * @param[in]     data           The chunk; may be NULL when length is 0.
 * @param[in]     length         Its length.
 * @param[out]    output         Receives the encrypted chunk, or NULL to ask for its size.
 * @param[in,out] output_length  Capacity in; the length produced out, the length needed after 106, and 0
 *                               after any other failure once the arguments are accepted.
 * @param[in]     mode           1-3, on a first chunk.
 * @param[in]     pass_phrase    The pass phrase, on a first chunk.
 * @param[in]     group_name     The group, on a first chunk in mode 3.
 * @param[in]     flags          FileChunkFirst, FileChunkLast, FileChunkHostCipher, combined with |.
 *
 * @retval 0                    Success.
 * @retval 101                  No device is connected, or the device answered data of the wrong size.
 * @retval 102                  output_length is NULL, data is NULL with a length, the output would exceed
 *                              4 GiB, the mode or group name is unusable, the pass phrase is too long, or
 *                              a later chunk has no encryption stream under way or another host-cipher flag.
 * @retval 106                  The output buffer is too small.
 * @retval 117                  Mode 3: no such group.
 * @retval 1, 2, 6-10           Mode 3 with the host cipher: the reader-layer failure of drawing the key.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult EncryptFileData(const uint8_t* data, uint32_t length, uint8_t* output, uint32_t* output_length, uint32_t mode,
                          const char* pass_phrase, const char* group_name, uint32_t flags);

/**
 * @brief Decrypts one chunk of a stream that EncryptFileData produced; the stream's own header decides
 *        the cipher, so the host-cipher flag is not needed.
 *
 * A NULL output asks for the size, without contacting the device or touching the stream: length, less 48
 * on a first chunk, less 4 on a last chunk whose stream has a CRC trailer. In mode 3 with the host cipher
 * the first chunk's answer is 32 more than it produces. *output_length holds the buffer's capacity on input
 * and the output's length on output.
 *
 * @param[in]     data           The chunk; may be NULL when length is 0.
 * @param[in]     length         Its length.
 * @param[out]    output         Receives the plain data, or NULL to ask for its size.
 * @param[in,out] output_length  Capacity in; the length produced out, the length needed after 106, and 0
 *                               after any other failure once the arguments are accepted.
 * @param[in]     mode           1-3, as encrypted, on a first chunk.
 * @param[in]     pass_phrase    The pass phrase, on a first chunk.
 * @param[in]     group_name     The group, on a first chunk in mode 3.
 * @param[in]     flags          FileChunkFirst, FileChunkLast, combined with |.
 *
 * @retval 0                    Success.
 * @retval 101                  No device is connected, or the device answered data of the wrong size.
 * @retval 102                  output_length is NULL, data is NULL with a length, the mode or group name is
 *                              unusable, the pass phrase is too long, or a later chunk has no decryption
 *                              stream under way.
 * @retval 106                  The output buffer is too small.
 * @retval 112                  The chunk is too short for the header, key or trailer it must hold.
 * @retval 113                  The device refused: wrong pass phrase, group or device.
 * @retval 117                  Mode 3: no such group.
 * @retval 121                  The stream fails its CRC-32 check; the last chunk's output is wiped.
 * @retval 104/114/116/120      Device failures.
 */
LibResult DecryptFileData(const uint8_t* data, uint32_t length, uint8_t* output, uint32_t* output_length, uint32_t mode,
                          const char* pass_phrase, const char* group_name, uint32_t flags);

/* groups */

/*
 * Group names and pass phrases are 1-63 bytes; anything else gives 102 before the device is contacted.
 */

/**
 * @brief Reads the device's groups: for each, the device's attribute byte, the name and a NUL.
 *
 * Clears the last recorded error first. A NULL output asks for the size; the list is read from the device
 * for that too. *size holds the buffer's capacity on input and the list's length on output.
 *
 * @param[out]    output  Receives the list, or NULL to ask for its length.
 * @param[in,out] size    Capacity in, list length out.
 *
 * @retval 0                    Success (an empty list has length 0).
 * @retval 102                  size is NULL.
 * @retval 106                  The buffer is too small.
 * @retval 116                  Reading the device version failed.
 * @retval 126                  The list is malformed or longer than 4160 bytes.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult GetGroupList(uint8_t* output, uint32_t* size);

/**
 * @brief Creates a group, with this device as its administrator.
 *
 * @retval 0                    Done.
 * @retval 102                  A text is missing or not 1-63 bytes.
 * @retval 118                  A group of that name exists.
 * @retval 119                  No room for another group.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult CreateGroup(const char* name, const char* pass_phrase);

/**
 * @brief Renames a group.
 *
 * @retval 0                    Done.
 * @retval 102                  A name is missing or not 1-63 bytes.
 * @retval 117                  No group of the old name.
 * @retval 118                  A group of the new name exists.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult RenameGroup(const char* old_name, const char* new_name);

/**
 * @brief Gives a group a new pass phrase; only its administrator may.
 *
 * @retval 0                    Done.
 * @retval 102                  A text is missing or not 1-63 bytes.
 * @retval 117                  No such group.
 * @retval 122                  This device is not the group's administrator.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult ChangePasPhrGroup(const char* name, const char* new_pass_phrase);

/**
 * @brief Deletes a group from the device.
 *
 * @retval 0                    Done.
 * @retval 102                  The name is missing or not 1-63 bytes.
 * @retval 117                  No such group.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult DeleteGroup(const char* name);

/**
 * @brief Creates a request to join a group, as hexadecimal text, on the device that wants to join.
 *
 * A NULL output asks for the size; the device creates a request for that too. *size holds the buffer's
 * capacity on input and the text's length, NUL included, on output. GetLastErrorCode gives the exchange's
 * reader-layer result.
 *
 * @param[in]     pass_phrase  A pass phrase of 1-63 bytes protecting the request.
 * @param[out]    output       Receives the upper-case hexadecimal text, or NULL to ask for its size.
 * @param[in,out] size         Capacity in, text length out.
 *
 * @retval 0                    Success.
 * @retval 102                  The pass phrase is missing or not 1-63 bytes, or size is NULL.
 * @retval 106                  The buffer is too small.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult CreateRequestForGroup(const char* pass_phrase, char* output, uint32_t* size);

/**
 * @brief Answers a request with an invitation to a group, as hexadecimal text, on the group's
 *        administrator device.
 *
 * A NULL output asks for the size; the device creates an invitation for that too. *size holds the buffer's
 * capacity on input and the text's length, NUL included, on output. GetLastErrorCode gives the
 * invitation exchange's reader-layer result.
 *
 * @param[in]     name         The group, 1-63 bytes.
 * @param[in]     request_hex  The request text of CreateRequestForGroup, 1-255 bytes' worth of digits.
 * @param[out]    output       Receives the upper-case hexadecimal text, or NULL to ask for its size.
 * @param[in,out] size         Capacity in, text length out.
 *
 * @retval 0                    Success.
 * @retval 102                  The name or request is missing or malformed, or size is NULL.
 * @retval 106                  The buffer is too small.
 * @retval 117                  No such group.
 * @retval 122                  This device is not the group's administrator.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult CreateInviteForGroup(const char* name, const char* request_hex, char* output, uint32_t* size);

/**
 * @brief Joins a group with the invitation of CreateInviteForGroup, under a local name.
 *
 * GetLastErrorCode gives the exchange's reader-layer result.
 *
 * @param[in] invitation_hex  The invitation text, 1-127 bytes' worth of digits.
 * @param[in] name            The name the group gets on this device, 1-63 bytes.
 * @param[in] pass_phrase     The request's pass phrase, 1-63 bytes.
 *
 * @retval 0                    Joined.
 * @retval 102                  An argument is missing or malformed.
 * @retval 118                  A group of that name exists.
 * @retval 119                  No room for another group.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult AcceptInviteForGroup(const char* invitation_hex, const char* name, const char* pass_phrase);

/* notepad storage and key maintenance */

/*
 * The notepad is a file on the device addressed by two-byte offsets: nothing lies at 0x10000 or beyond.
 * `version` arguments are the device version of GetCardVer.
 */

/**
 * @brief Creates the notepad file, sized for the device's chip, and marks the device version 4.
 *
 * Presents the administrative access code from the VIREL_ADMIN_CODE setting.
 *
 * @retval 0                    Done.
 * @retval 102                  The setting is unset or malformed.
 * @retval 108, 115, 140-155    The device refused the access code.
 * @retval 1-3, 6-10            The reader-layer failure of identifying the chip (3 with no device).
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult CreateNote(void);

/**
 * @brief Reads from the notepad file, up to its end.
 *
 * No size query: *size holds the number of bytes wanted on input and the number read on output, fewer
 * (even 0) when the file ends first.
 *
 * @param[out]    output  Receives the bytes.
 * @param[in,out] size    Bytes wanted in, bytes read out.
 * @param[in]     offset  Where to start, below 0x10000.
 *
 * @retval 0                    Success.
 * @retval 102                  output or size is NULL, *size is 0, or offset is 0x10000 or more.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult ReadNote(uint8_t* output, uint32_t* size, uint32_t offset);

/**
 * @brief Writes to the notepad file.
 *
 * @param[in] data           The bytes.
 * @param[in] length         Their number, not 0.
 * @param[in] offset         Where to start; offset + length may not pass 0x10000.
 * @param[in] second_device  Non-zero: write to the second device of ConnectToSecondVirel.
 *
 * @retval 0                    Written.
 * @retval 102                  data is NULL, length is 0, or the write would pass 0x10000.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult WriteNote(const uint8_t* data, uint32_t length, uint32_t offset, uint32_t second_device);

/**
 * @brief Clears the notepad: from version 5 with the device's clear command, before that by zeroing its
 *        30-byte header.
 *
 * @param[in] version  The device version.
 *
 * @retval 0                    Done.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult ClearNote(uint32_t version);

/**
 * @brief Wipes the device's secret content; up to version 4 the notepad is cleared as well.
 *
 * @param[in] version  The device version.
 *
 * @retval 0                    Done.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult CleanCard(uint32_t version);

/**
 * @brief The notepad file's size and the secret that guards it.
 *
 * @param[out] size           Receives the file's size in bytes.
 * @param[out] policy         Receives 1 (the PIN guards it) or 2 (the notepad password); may be NULL.
 *                            Devices up to version 5 always give 1.
 * @param[in]  version        The device version; ignored for the second device, whose version is read.
 * @param[in]  second_device  Non-zero: ask the second device of ConnectToSecondVirel.
 *
 * @retval 0                    Success.
 * @retval 101                  The device's answer about the file or its policy is malformed (not
 *                              recorded).
 * @retval 102                  size is NULL.
 * @retval 116                  Reading the second device's version failed.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult GetNoteInf(uint32_t* size, uint32_t* policy, uint32_t version, uint32_t second_device);

/**
 * @brief Switches the secret that guards the notepad between the PIN and the notepad password.
 *
 * @param[in] version  The device version; from 6 on.
 *
 * @retval 0                    Switched.
 * @retval 125                  The device is older than version 6 (not recorded).
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult ChangeNotePolicy(uint32_t version);

/**
 * @brief Has the device generate a new DS key.
 *
 * @param[in] version  The device version; from 18 on.
 *
 * @retval 0                    Done.
 * @retval 125                  The device is older than version 18.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult GenDSKey(uint32_t version);

/* duplication */

/*
 * PUKs here are 1-255 bytes; anything else gives 102 before the device is contacted.
 */

/**
 * @brief Exports the device's secret content as hexadecimal text, after presenting the PUK.
 *
 * A NULL output asks for the size; the PUK is presented and the content read for that too. *size holds the
 * buffer's capacity on input and the text's length, NUL included, on output.
 *
 * @param[in]     puk     The PUK.
 * @param[out]    output  Receives the text, or NULL to ask for its size.
 * @param[in,out] size    Capacity in, text length out.
 *
 * @retval 0                    Success.
 * @retval 101                  The device answered a portion over 255 bytes.
 * @retval 102                  The PUK is unusable or size is NULL.
 * @retval 106                  The buffer is too small; output holds part of the text and *size is
 *                              unchanged (not recorded).
 * @retval 108, 115, 140-155    The PUK was refused.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult GetDublData(const char* puk, char* output, uint32_t* size);

/**
 * @brief Imports the text of GetDublData into this device, after presenting the PUK.
 *
 * The whole text is checked before any of it is written.
 *
 * @param[in] puk       The PUK.
 * @param[in] hex_text  The text.
 *
 * @retval 0                    Imported.
 * @retval 102                  The PUK is unusable or hex_text is NULL; or, once the PUK is accepted, the
 *                              text is malformed.
 * @retval 108, 115, 140-155    The PUK was refused.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult SetDublData(const char* puk, const char* hex_text);

/**
 * @brief Copies the first device's secret content straight to the second device, wiping that one first.
 *
 * @param[in] first_puk   The first device's PUK.
 * @param[in] second_puk  The second device's PUK.
 *
 * @retval 0                    Copied.
 * @retval 102                  A PUK is unusable.
 * @retval 108, 115, 140-155    A PUK was refused.
 * @retval 104/113/114/116/120  Device failures, of either device (116 when no second device is connected).
 */
LibResult MakeDublCard(const char* first_puk, const char* second_puk);

/**
 * @brief Draws a random 160-byte key blob from the device, for ChangeKeys on several devices.
 *
 * The size query here is *size == 0, which sets it to 160; otherwise *size must be 160 and stays so.
 *
 * @param[out]    output  Receives the 160 bytes.
 * @param[in,out] size    0 to ask for the size, else 160.
 *
 * @retval 0                    Success.
 * @retval 1-3, 6-10            The reader-layer failure of drawing random bytes (3 with no device).
 * @retval 101                  The device answered fewer or more random bytes than asked.
 * @retval 102                  size is NULL, or output is NULL or *size not 160 past the size query.
 * @retval 104/113/114/120      The device answered a status word.
 */
LibResult GetKeys(uint8_t* output, uint32_t* size);

/**
 * @brief Installs the shared keys derived from a GetKeys blob, after presenting the key change password.
 *
 * The same blob gives every device it is installed on the same shared keys.
 *
 * @param[in] blob                 The 160 bytes of GetKeys.
 * @param[in] length               160.
 * @param[in] key_change_password  The key change password, 1-255 bytes.
 *
 * @retval 0                    Installed.
 * @retval 102                  blob is NULL, the password unusable, or length 0; any other length than 160
 *                              after the device's application is selected.
 * @retval 108, 115, 140-155    The password was refused.
 * @retval 115                  The device refused a key's length.
 * @retval 104/113/114/116/120  Device failures.
 */
LibResult ChangeKeys(const uint8_t* blob, uint32_t length, const char* key_change_password);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif
