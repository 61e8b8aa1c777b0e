// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "device_rig.h"
#include "duplicate/dubl_flows.h"
#include "notepad/notepad.h"
#include "scripted_platform.h"

// What a test encrypts on the source and expects a true copy to decrypt.
struct SourceSamples {
    QString ds;
    QString tt;
    QStringList groups;  // one text a test group, in the order of groupsOnRig
    QByteArray fileBody;
    QByteArray fileContent;
};

// The duplicate flows on the rig's two devices: device 1 is the main one with the test groups, device 2 a fresh
// one. The flows' prompts swap them as they ask, through tools/pcsc-rig remove and insert.
class DublRigTest : public FreshDeviceRigTest {
protected:
    DublRigTest();

    // Leaves exactly the given devices in their readers.
    void attach(std::initializer_list<unsigned> devices);
    // Device `index` alone, connected through a client of its own with the PIN presented.
    std::unique_ptr<ReaderConnection> connectTo(unsigned index);

    void storeNotepad(unsigned index);
    // Stores a notepad whose header's checksum is then broken: the device's notepad can no longer be read.
    void breakNotepadChecksum(unsigned index);
    // The notepad's tables as the device holds them; none when it never stored one.
    QList<NotepadTable> notepadOf(unsigned index);
    QStringList groupsOf(unsigned index);
    SourceSamples encryptSamples(unsigned index);
    // Every sample decrypts on the device.
    void expectDecrypts(unsigned index, const SourceSamples& samples);
    // What step 1 of a backup asks of the reserve device (device 2).
    QString requestFromReserve();

    ScriptedPlatform m_platform;
    QStringList m_prompts;
    QStringList m_clipboard;
    // Answers each connection prompt; by default it attaches the device the prompt asks for and goes on.
    std::function<bool(const QString& prompt)> m_onPrompt;
    DublContext m_dubl;

private:
    bool m_attached[3] = {false, true, false};
};

NotepadCopy notepadRoutines();
QList<NotepadTable> sampleTables();
bool asksForMainDevice(const QString& prompt);

inline const QString backupPhrase = QStringLiteral("резерв-фраза");
