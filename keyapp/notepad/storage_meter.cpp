// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage_meter.h"

#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include "notepad.h"
#include "notepad_widgets.h"
#include "widgets/theme.h"

namespace {

constexpr int debounceMs = 300;
constexpr int barHeight = 4;

}  // namespace

// Each measure call restarts the single-shot timer, so compression starts only after 300 ms
// without changes. When the worker finishes, its byte count joins the slot size that start put
// into m_use. If a start came while the worker was running, the timer runs again so the latest
// state gets measured.
StorageMeter::StorageMeter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("storageMeter"));
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &StorageMeter::start);
    connect(&m_worker, &QFutureWatcher<int>::finished, this, [this] {
        StorageUse use = m_use;
        use.storedBytes = m_worker.result();
        use.problem.clear();
        show(use);
        if (std::exchange(m_again, false)) m_debounce.start();
    });
}

QSize StorageMeter::sizeHint() const { return {100, barHeight}; }

// m_again counts as well, so there is no gap between a finished run and the next one.
bool StorageMeter::isMeasuring() const { return m_debounce.isActive() || m_worker.isRunning() || m_again; }

void StorageMeter::measure(const Notepad& notepad) {
    m_notepad = &notepad;
    m_debounce.start();
}

// Encoding runs here on the GUI thread, so the worker never reads the notepad while it changes;
// only compression runs on the worker. A notepad too long to encode shows its problem at once,
// with no byte count.
void StorageMeter::start() {
    if (m_worker.isRunning()) {
        m_again = true;
        return;
    }
    StorageUse use;
    use.slotSize = m_notepad->slotSize;
    // One holder of the plain bytes, which the worker wipes when done.
    std::shared_ptr<QByteArray> encoding;
    try {
        encoding = std::make_shared<QByteArray>(m_notepad->toArrayInt());
    } catch (const NotepadTooLong& tooLong) {
        use.problem = QString::fromUtf8(tooLong.what());
        show(use);
        return;
    }
    m_use = use;
    // The lambda holds the shared pointer by value, so the bytes live until the worker is done.
    m_worker.setFuture(QtConcurrent::run([encoding] { return storedCopySize(*encoding); }));
}

void StorageMeter::show(const StorageUse& use) {
    m_use = use;
    setToolTip(QStringLiteral("Занято на носителе: ") + use.text());
    setAccessibleName(toolTip());
    update();
    emit measured();
}

void StorageMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor track = Theme::foreground();
    track.setAlpha(40);
    painter.fillRect(rect(), track);
    // A problem fills the whole bar. Otherwise the share is clamped: a share of 1.3 fills it, and
    // 0.25 on a 200 px bar fills 50 px.
    const double share = m_use.problem.isEmpty() ? qBound(0.0, m_use.share(), 1.0) : 1.0;
    QRect used = rect();
    used.setWidth(qRound(width() * share));
    painter.fillRect(used, m_use.warns() ? ThemeColor::warningRed : ThemeColor::teal);
}
