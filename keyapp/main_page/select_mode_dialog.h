#pragma once

#include "widgets/top_dialog.h"

// Asks in which mode a file that arrived from another application is to be decrypted.
class SelectModeDialog : public TopDialog {
    Q_OBJECT
public:
    explicit SelectModeDialog(QWidget* parent);

    // "DS", "TT", "GR", or empty when the dialog was left by the back action.
    QString answer() const { return m_answer; }

private:
    QString m_answer;
};
