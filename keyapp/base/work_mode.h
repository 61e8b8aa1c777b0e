#pragma once

// The three encryption modes; the numbers are the device's mode codes.
enum class WorkMode { ModeDS = 1, ModeTT = 2, ModeGR = 3, ModeUnknown = 0 };

enum class EncOperation { OpEncrypt, OpDecrypt, OpUnknown };
