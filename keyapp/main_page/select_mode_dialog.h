// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/work_mode.h"
#include "widgets/top_dialog.h"

// Asks in which mode a file that arrived from another application is to be decrypted.
class SelectModeDialog : public TopDialog {
    Q_OBJECT
public:
    explicit SelectModeDialog(QWidget* parent);

    // The mode chosen, or ModeUnknown when the dialog was left by the back action.
    WorkMode answer() const { return m_answer; }

private:
    WorkMode m_answer = WorkMode::ModeUnknown;
};
