#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// A labelled one-line entry in plain sight, with the field's problem under it.
class EntryField : public QWidget {
    Q_OBJECT
public:
    EntryField(const QString& label, const QString& hint, int maxLength, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString text() const;
    // An empty problem hides the line.
    void setProblem(const QString& problem);
    QString problem() const;

private:
    QLineEdit* m_edit;
    QLabel* m_problem;
};
