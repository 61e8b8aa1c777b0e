#include "pending_work.h"

#include <algorithm>

PendingWork::Hold::Hold(PendingWork* registry, std::function<bool()> atRisk)
    : m_registry(registry), m_atRisk(std::move(atRisk)) {
    if (m_registry) m_registry->m_holds.append(this);
}

PendingWork::Hold::~Hold() {
    if (m_registry) m_registry->m_holds.removeOne(this);
}

bool PendingWork::wouldBeLost() const {
    return std::any_of(m_holds.cbegin(), m_holds.cend(), [](const Hold* hold) { return hold->m_atRisk(); });
}
