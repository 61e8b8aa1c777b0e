// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <deque>

#include "base/platform_services.h"

// The pickers of the backup steps: each answers the next path queued for it (nothing: the user cancelled) and
// records its title; any other service fails the test.
class ScriptedPlatform : public PlatformServices {
public:
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<std::optional<QString>> openAnswers;
    QStringList titles;

    void setWakeLock(bool) override {}
    std::optional<QString> chooseOpenFile(const QString& title) override { return answer(openAnswers, title); }
    std::optional<QString> chooseSaveFile(const QString& title, const QString&) override {
        return answer(saveAnswers, title);
    }
    std::optional<QString> chooseDirectory(const QString&, const QString&) override { return unexpected(); }
    std::optional<QString> shareFile(const QString&, const QString&) override { return unexpected(); }
    std::optional<QString> viewFile(const QString&) override { return unexpected(); }
    void openUrl(const QString&) override { unexpected(); }

private:
    std::optional<QString> answer(std::deque<std::optional<QString>>& answers, const QString& title) {
        titles << title;
        if (answers.empty()) return unexpected();
        std::optional<QString> next = answers.front();
        answers.pop_front();
        return next;
    }
    static std::optional<QString> unexpected() {
        ADD_FAILURE() << "unexpected platform service";
        return std::nullopt;
    }
};
