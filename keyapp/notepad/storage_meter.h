// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFutureWatcher>
#include <QTimer>
#include <QWidget>

#include "notepad_edits.h"

class Notepad;

// A thin bar of how much of the device's slot the notepad's stored copy takes, the figure on hover. Compressing
// runs on a worker a moment after the last change, so typing never waits for it.
class StorageMeter : public QWidget {
    Q_OBJECT
public:
    explicit StorageMeter(QWidget* parent = nullptr);

    // Measures the notepad as it is now, once changes have paused.
    void measure(const Notepad& notepad);
    const StorageUse& use() const { return m_use; }
    // Whether a measurement is waiting or running.
    bool isMeasuring() const;

    QSize sizeHint() const override;

signals:
    void measured();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void start();
    void show(const StorageUse& use);

    const Notepad* m_notepad = nullptr;
    QTimer m_debounce;
    QFutureWatcher<int> m_worker;
    StorageUse m_use;
    bool m_again = false;
};
