#pragma once

#include <QList>
#include <functional>

// What closing the pages now would lose: a notepad with changes not yet saved, a file operation that is running.
// Whatever holds such work is registered here while it lives; whatever would close the pages (the lock, closing the
// window) asks wouldBeLost() first.
class PendingWork {
public:
    // Registers atRisk for its own lifetime; a null registry (a front end without pages) registers nothing.
    class Hold {
    public:
        Hold(PendingWork* registry, std::function<bool()> atRisk);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        friend class PendingWork;
        PendingWork* m_registry;
        std::function<bool()> m_atRisk;
    };

    PendingWork() = default;
    PendingWork(const PendingWork&) = delete;
    PendingWork& operator=(const PendingWork&) = delete;

    bool wouldBeLost() const;

private:
    QList<const Hold*> m_holds;
};
