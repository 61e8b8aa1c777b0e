// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCoreApplication;

// Qt's own texts (file dialogs, standard buttons, the text areas' context menu) in Russian, as the application's
// are, whatever the desktop's language. Answers whether Qt's translation was found.
bool installQtTranslations(QCoreApplication& app);
