// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include "base/pas_mode.h"
#include "base/secret_text.h"

class QLabel;
class QLineEdit;
class QToolButton;

// What an eye button offers: to show its entry's text, and once shown, to hide it.
struct EyeTexts {
    QString show;
    QString hide;
};
inline const EyeTexts passwordEyeTexts{QStringLiteral("Показать пароль"), QStringLiteral("Скрыть пароль")};

// Masks the entry and returns the button beside it that shows or hides its text. Ctrl+H in the entry presses it; Tab
// reaches it after the fields (see focus_order.h).
QToolButton* makeEyeButton(QLineEdit* edit, const EyeTexts& texts, QWidget* parent);
// Shows or hides the entry's text; the eye button's glyph and tooltip follow.
void setSecretShown(QLineEdit* edit, QToolButton* eyeButton, const EyeTexts& texts, bool shown);

// Hides again the text of every entry that an eye button shows, in every window: the application locks.
void maskShownSecrets();

// Where every eye button hears maskShownSecrets.
class SecretMasking : public QObject {
    Q_OBJECT
public:
    static SecretMasking& instance();
signals:
    void maskAll();
};

// Empties an entry that held a secret: QLineEdit frees its text without overwriting it.
void wipeEntry(QLineEdit* edit);

// The line under a field that says what is wrong with it; hidden until it has something to say, and again once the
// field is edited. The room of its lines is kept while it is hidden.
QLabel* makeProblemLabel(QWidget* field, QWidget* parent, int lines = 1);

// The line with the tries a secret has left, hidden at first. showTriesLeft fills it: hidden when the count is unknown,
// in the warning colour at one and none.
QLabel* makeTriesLeftLabel(QWidget* parent);
void showTriesLeft(QLabel* label, PasMode mode, int triesLeft);

// A labelled one-line entry with the field's problem under it. A secret one is masked until its eye button shows it
// and can show the tries the secret has left, and is wiped when the field goes; a plain one is in plain sight.
class EntryField : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Plain, Secret };

    EntryField(Kind kind, const QString& label, const QString& hint, int maxLength, QWidget* parent = nullptr);
    ~EntryField() override;

    QLineEdit* edit() const { return m_edit; }
    QString text() const;
    SecretText secret() const { return SecretText(text()); }
    // An empty problem hides the line.
    void setProblem(const QString& problem);
    QString problem() const;
    // Secret kind only: the tries the secret has left, under the entry.
    void setTriesLeft(PasMode mode, int triesLeft);
    QString triesLeftText() const;

private:
    Kind m_kind;
    QLineEdit* m_edit;
    QLabel* m_problem;
    QLabel* m_tries = nullptr;
};
