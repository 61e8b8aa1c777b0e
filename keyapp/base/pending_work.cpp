// SPDX-License-Identifier: GPL-3.0-or-later
#include "pending_work.h"

#include <algorithm>

PendingWork::Hold::Hold(PendingWork* registry, std::function<bool()> atRisk, std::function<bool()> settle)
    : m_registry(registry), m_atRisk(std::move(atRisk)), m_settle(std::move(settle)) {
    if (m_registry) m_registry->m_holds.append(this);
}

PendingWork::Hold::~Hold() {
    if (m_registry) m_registry->m_holds.removeOne(this);
}

bool PendingWork::wouldBeLost() const {
    return std::any_of(m_holds.cbegin(), m_holds.cend(), [](const Hold* hold) { return hold->m_atRisk(); });
}

bool PendingWork::settle() {
    // A question runs dialogs and maybe device calls: a holder may go meanwhile, and only those still here are asked.
    const QList<const Hold*> holds = m_holds;
    for (auto hold = holds.crbegin(); hold != holds.crend(); ++hold) {
        if (!m_holds.contains(*hold) || !(*hold)->m_atRisk() || !(*hold)->m_settle) continue;
        if (!(*hold)->m_settle()) return false;
    }
    return true;
}
