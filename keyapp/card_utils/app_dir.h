#pragma once

#include <QString>

// The working directory for temporary files: the temporary directory followed by "/virel_nx".
// Decrypted files pass through it, so it is private to the user: created with mode 0700 and used only when it is
// a real directory (not a symbolic link) owned by the user.

// Answers the path, creating the directory when missing; throws std::runtime_error when the path is taken by
// something that is not our own private directory.
QString getAppDir();

// Deletes the directory with its contents. A symbolic link or a directory of another user is left alone.
void deleteAppDir();

// The path getAppDir answers, without touching the file system.
QString appDirPath();
