// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <functional>

// What closing the pages now would lose: a notepad with changes not yet saved, a file operation that is running.
// Whatever holds such work is registered here while it lives; whatever would close the pages asks first: the lock
// only whether anything would be lost, every way out of the application (the window's close button, Ctrl+Q, the
// desktop session ending) each holder's own question.
class PendingWork {
public:
    // Registers atRisk and settle for its own lifetime; a null registry (a front end without pages) registers nothing.
    // settle asks the holder's own question, the one its back arrow asks, and acts on the answer: true when the work
    // may go (saved, discarded, cancelled), false when the user keeps it. A holder without one has nothing to ask.
    class Hold {
    public:
        Hold(PendingWork* registry, std::function<bool()> atRisk, std::function<bool()> settle = {});
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        friend class PendingWork;
        PendingWork* m_registry;
        std::function<bool()> m_atRisk;
        std::function<bool()> m_settle;
    };

    PendingWork() = default;
    PendingWork(const PendingWork&) = delete;
    PendingWork& operator=(const PendingWork&) = delete;

    bool wouldBeLost() const;
    // Asks every holder whose work is at risk, the newest first (the page on top before the one below it), as the
    // back arrows would one after another. True when each let its work go; false at the first the user keeps, and the
    // holders below it are not asked.
    bool settle();

private:
    QList<const Hold*> m_holds;
};
