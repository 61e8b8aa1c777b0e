// SPDX-License-Identifier: GPL-3.0-or-later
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

// Checks, before a duplicate or backup step looks for its tokens, that the token named is attached; the listing
// connects to none. Nothing when the command may go on; its exit code otherwise.
std::optional<int> namedDeviceAttached(ReaderConnection& reader, const QString& named);

// Connects the token a command works with, once, and keeps the reader client to it for the whole command: the one
// named, else the only one attached. Several attached and none named is refused, naming them, before anything but the
// device's selection is sent to any of them. None attached: a person at the terminal is asked by the command itself
// (personAsked); otherwise the command ends. Nothing when the command may go on; its exit code otherwise.
std::optional<int> connectChosenDevice(ReaderConnection& reader, Interaction& ui, const QString& named,
                                       bool personAsked);
