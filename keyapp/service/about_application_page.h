// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "widgets/screen_context.h"

class QLabel;

// "О приложении": the project's and the product's marks, the version, the description, the licence and the notices of
// the third-party parts.
class AboutApplicationPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutApplicationPage(ScreenContext screen, QWidget* parent = nullptr);

    QLabel* versionLabel() const { return m_version; }

private:
    void showMarks();

    ScreenContext m_screen;
    QLabel* m_makerMark;
    QLabel* m_productMark;
    QLabel* m_version;
};
