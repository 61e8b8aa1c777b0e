#pragma once

#include <QWidget>

#include "base/pas_mode.h"

class QLabel;
class QLineEdit;
class QToolButton;

// Shows or hides an entry's text, with its eye button's glyph and tooltip to match.
void toggleSecretVisibility(QLineEdit* edit, QToolButton* eyeButton);

// The tries a secret has left in a label: hidden when unknown, the warning colour at one and none.
void showTriesLeft(QLabel* label, PasMode mode, int triesLeft);

// A labelled entry whose text is hidden until its eye button shows it, with the field's problem under it.
class SecretField : public QWidget {
    Q_OBJECT
public:
    SecretField(const QString& label, const QString& hint, int maxLength, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString text() const;
    // An empty problem hides the line.
    void setProblem(const QString& problem);
    QString problem() const;
    // The tries the secret has left, under the entry: nothing when unknown, the warning colour at one and none.
    void setTriesLeft(PasMode mode, int triesLeft);
    QString triesLeftText() const;

private:
    void toggleVisibility();

    QLineEdit* m_edit;
    QToolButton* m_eyeButton;
    QLabel* m_problem;
    QLabel* m_tries;
};
