#pragma once
/*
 * The VIREL card access library: flat C functions over the device, each returning a numeric result code.
 * Call them from one thread at a time: the library keeps one global session and no locks.
 * Outputs go into caller-owned buffers whose size is passed in and out; a null output buffer asks only
 * for the size. After a failure, GetError gives the user's message for the last recorded code.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma GCC visibility push(default)

typedef uint32_t LibResult;
typedef struct ReaderHandle ReaderHandle; /* opaque here */
typedef void (*TransmitCallback)(const uint8_t* apdu, uint32_t apdu_length, uint8_t* response,
                                 uint32_t* response_length);

/* reader layer */
uint32_t OpenReaderContext(void* reserved, TransmitCallback callback);
uint32_t CloseReaderContext(void* reserved1, void* reserved2);
uint32_t ListReaders(char* buffer, uint32_t* size);
int IsCurrentReader(const ReaderHandle* reader, const char* name);
uint32_t IsCardPowered(ReaderHandle* reader);
int IsReaderProtocolT0(const ReaderHandle* reader);
uint32_t OpenReader(const char* name, ReaderHandle* reader, uint32_t exclusive);
uint32_t Transmit(const uint8_t* apdu, uint32_t length, uint8_t* response, uint32_t* response_length,
                  ReaderHandle* reader);
uint16_t GetSW(const ReaderHandle* reader);
uint32_t ReaderGetLastError(const ReaderHandle* reader);
uint32_t CloseReader(ReaderHandle* reader);

/* connection, queries, errors */
LibResult ConnectToVirel(TransmitCallback callback, uint32_t one_only);
LibResult ConnectToSecondVirel(void);
LibResult CheckCurrentReader(void);
LibResult GetSN(char* text_out); /* at least 15 bytes */
LibResult GetCardVer(uint32_t* version_out);
LibResult GetPUKFlag(uint8_t* flag_out);
LibResult RepareTracBuf(void);
uint32_t GetLastErrorCode(void);
LibResult GetError(char* text_out, uint32_t* size);

/* passwords */
LibResult VerifyPIN(const char* pin, uint32_t old_version);
LibResult VerifyNotePas(const char* password, uint32_t old_version);
LibResult VerifyPUK(const char* puk);
LibResult VerifyErasePas(const char* password);
LibResult UnblockPIN(const char* puk, const char* new_pin);
LibResult UnblockNotePas(const char* puk, const char* new_password);
LibResult ChangePIN(const char* old_pin, const char* new_pin);
LibResult ChangeErasePas(const char* old_password, const char* new_password);
LibResult ChangeNotePas(const char* old_password, const char* new_password);
LibResult ChangePUK(const char* old_puk, const char* new_puk);

/* encryption */
LibResult EncryptMes(const char* text, char* output, uint32_t* size, uint32_t mode, const char* pass_phrase,
                     const char* group_name);
LibResult DecryptMes(const char* hex_text, char* output, uint32_t* size, uint32_t mode, const char* pass_phrase,
                     const char* group_name);
LibResult EncryptFileData(const uint8_t* data, uint32_t length, uint8_t* output, uint32_t* output_length, uint32_t mode,
                          const char* pass_phrase, const char* group_name, uint32_t flags);
LibResult DecryptFileData(const uint8_t* data, uint32_t length, uint8_t* output, uint32_t* output_length, uint32_t mode,
                          const char* pass_phrase, const char* group_name, uint32_t flags);

/* groups */
LibResult GetGroupList(uint8_t* output, uint32_t* size);
LibResult CreateGroup(const char* name, const char* pass_phrase);
LibResult RenameGroup(const char* old_name, const char* new_name);
LibResult ChangePasPhrGroup(const char* name, const char* new_pass_phrase);
LibResult DeleteGroup(const char* name);
LibResult CreateRequestForGroup(const char* pass_phrase, char* output, uint32_t* size);
LibResult CreateInviteForGroup(const char* name, const char* request_hex, char* output, uint32_t* size);
LibResult AcceptInviteForGroup(const char* invitation_hex, const char* name, const char* pass_phrase);

/* notepad storage and key maintenance */
LibResult CreateNote(void);
LibResult ReadNote(uint8_t* output, uint32_t* size, uint32_t offset);
LibResult WriteNote(const uint8_t* data, uint32_t length, uint32_t offset, uint32_t second_device);
LibResult ClearNote(uint32_t version);
LibResult CleanCard(uint32_t version);
LibResult GetNoteInf(uint32_t* size, uint32_t* policy, uint32_t version, uint32_t second_device);
LibResult ChangeNotePolicy(uint32_t version);
LibResult GenDSKey(uint32_t version);

/* duplication */
LibResult GetDublData(const char* puk, char* output, uint32_t* size);
LibResult SetDublData(const char* puk, const char* hex_text);
LibResult MakeDublCard(const char* first_puk, const char* second_puk);
LibResult GetKeys(uint8_t* output, uint32_t* size);
LibResult ChangeKeys(const uint8_t* blob, uint32_t length, const char* key_change_password);

#pragma GCC visibility pop

#ifdef __cplusplus
}
#endif
