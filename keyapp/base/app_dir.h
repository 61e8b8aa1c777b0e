// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The working directory for temporary files: a directory of this process under the temporary directory, named
// "virel_nx-" and six random characters. Decrypted files pass through it, so it is private to the user: created
// fresh with mode 0700 at first use (another local user can neither read it nor block it by taking the name first)
// and removed when the process ends.

// Answers the path, creating the directory when this process has none, or when its own was deleted or taken over by
// something that is not our private directory; throws std::runtime_error when no directory can be created.
QString getAppDir();

// Deletes the directory with its contents; the next getAppDir creates it again. A symbolic link or a directory of
// another user found at its name is left alone.
void deleteAppDir();

// The path of the process's working directory, created by getAppDir when there is none yet.
QString appDirPath();
