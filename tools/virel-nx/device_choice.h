#pragma once

#include <QString>
#include <cstdio>
#include <optional>

class Interaction;
class ReaderConnection;

// `list`: the attached tokens, one `SERIAL<TAB>VERSION<TAB>READER` line each, or with json one line
// [{"reader":…,"serial":…,"version":N},…].
int listDevices(ReaderConnection& reader, FILE* results, bool json);

// Whether the text is a token's serial number as --serial takes it: 14 hexadecimal digits.
bool isSerialNumber(const QString& text);

// Chooses the token a command works with before anything is sent to one, and keeps the reader client to it for the
// whole command: the one named (it must be attached), else the only one attached. Several attached and none named
// is refused, naming them. Nothing when the command may go on; its exit code otherwise.
std::optional<int> keepToChosenDevice(ReaderConnection& reader, const QString& named);

// Without a person to plug the device in, asking again is pointless: one connect, and one line when it fails.
// exitSuccess when the token answered; the exit code otherwise.
int deviceReachable(ReaderConnection& reader, Interaction& ui);
