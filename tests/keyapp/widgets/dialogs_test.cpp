// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>
#include <QWindow>
#include <QtMath>
#include <chrono>

#include "gui_helpers.h"
#include "platform/desktop_services.h"
#include "platform/widgets_interaction.h"
#include "widgets/connect_message.h"
#include "widgets/entry_field.h"
#include "widgets/message_dialog.h"
#include "widgets/password_dialog.h"
#include "widgets/progress_dialog.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/top_dialog.h"

namespace {

// A helper that answers at once is never given up on, however busy the machine is.
constexpr std::chrono::milliseconds answerTime{deadlineMs};

class DialogsTest : public ::testing::Test {
protected:
    DialogsTest() {
        m_window.resize(480, 800);
        m_window.show();
    }

    QWidget m_window;
    // m_settingsDir must be declared before m_settings: members are initialised in declaration
    // order, and the initialiser of m_settings reads the folder's path.
    QTemporaryDir m_settingsDir;
    // The INI file lives in the fixture's temporary folder, so picker folders remembered in one
    // test never reach another test or the user's real settings. A second DesktopServices built on
    // this same object sees what the first stored, which is how a restart is imitated.
    QSettings m_settings{m_settingsDir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
};

// The back action leaves a one-button message open; the window's close button answers as its one button.
TEST_F(DialogsTest, MessageWithoutCancelLabelShowsOneButtonAndIgnoresTheBackAction) {
    // The same dialog is built twice. One round ends with Return on the default button and the
    // other with a window close; both must give the same answer.
    for (const bool byCloseButton : {false, true}) {
        // An empty cancel label asks for a dialog with the OK button alone, so cancelButton() is
        // null.
        MessageDialog dialog(QStringLiteral("Ошибка"), QStringLiteral("Текст"), QStringLiteral("ОК"), QString(),
                             &m_window);
        dialog.open();
        EXPECT_EQ(dialog.findChildren<QPushButton*>().size(), 1);
        EXPECT_EQ(dialog.cancelButton(), nullptr);
        EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);

        // Escape comes first in both rounds, so each round also checks that the back action leaves
        // the dialog showing.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        if (byCloseButton)
            dialog.close();
        else
            QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible()) << byCloseButton;
        EXPECT_EQ(dialog.answer(), QStringLiteral("OK"));
    }
}

// A request or an invitation is one long hexadecimal word: it wraps inside the dialog, whole and readable.
TEST_F(DialogsTest, MessageWrapsALongHexadecimalWordInsideTheDialog) {
    // Sixteen copies of a 16-character group make a 256-character word with no space in it. That
    // is far wider than the 480-pixel window can show on one line.
    const QString hex = QString(QStringLiteral("0123456789ABCDEF")).repeated(16);
    // The hex word is the last part of the text, so the layout of the document's last block shows
    // how that word was wrapped.
    const QString text = QStringLiteral("Данные автоматически скопированы в буфер обмена. \r\n") + hex;
    MessageDialog dialog(QStringLiteral("Сообщение"), text, QStringLiteral("ОК"), QString(), &m_window);
    dialog.open();
    // Lets the dialog finish its layout, so the document and viewport sizes are final before they
    // are measured.
    QApplication::processEvents();
    const auto* shown = dialog.findChild<QTextEdit*>(QStringLiteral("dialogText"));
    ASSERT_NE(shown, nullptr);
    // The whole shown text is compared with displayText(text), so wrapping must not have inserted
    // any characters into the word.
    EXPECT_EQ(shown->toPlainText(), displayText(text)) << "copied from the dialog, the word has no breaks in it";
    EXPECT_LE(dialog.width(), m_window.width());
    // The document's size after layout must fit the viewport's width, so nothing scrolls sideways.
    // Its height must fit the edit, so no line is scrolled out of view.
    const QSizeF laidOut = shown->document()->size();
    EXPECT_LE(laidOut.width(), shown->viewport()->width());
    // qFloor allows a fractional document height. For example, a document 120.6 pixels high passes
    // against an edit that is 120 pixels high.
    EXPECT_GE(shown->height(), qFloor(laidOut.height())) << "every line on show";
    // More than one line in the last block shows that the layout split the unbroken word, since
    // the comparison above rules out inserted breaks.
    EXPECT_GT(shown->document()->lastBlock().layout()->lineCount(), 1) << "the word is broken into lines";
}

// With a cancel label there are two buttons: cancel to the left of a default OK. The dialog sits
// in the top quarter, every control has an accessible name, and Escape answers "Cancel".
TEST_F(DialogsTest, MessageWithCancelLabelPutsItLeftAndAnswersEscapeWithCancel) {
    MessageDialog dialog(QStringLiteral("Ошибка"), QStringLiteral("Текст"), QStringLiteral("ОК"),
                         QStringLiteral("Отмена"), &m_window);
    dialog.open();
    ASSERT_NE(dialog.cancelButton(), nullptr);
    EXPECT_LT(dialog.cancelButton()->x(), dialog.okButton()->x());
    EXPECT_TRUE(dialog.okButton()->isDefault());
    // Measured from the window's top. With the 800-pixel window, the dialog's top must be less
    // than 200 pixels below the window's top.
    EXPECT_LT(dialog.y() - m_window.y(), m_window.height() / 4) << "dialogs sit near the top";
    // unnamedControls is expected to find nothing on this dialog.
    EXPECT_TRUE(unnamedControls(&dialog).empty());

    QTest::keyClick(&dialog, Qt::Key_Escape);
    // Unlike the one-button dialog, Escape closes this one.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.answer(), QStringLiteral("Cancel"));
}

// Here the cancel button stands for a real action, such as sending or discarding changes. Neither
// Escape nor a window close may choose it; only a click may.
TEST_F(DialogsTest, EscapeNeverPressesACancellingButtonThatActs) {
    // "Нет" to saving leaves the notepad's changes behind: only a press of the button may say so.
    const struct {
        const char* text;
        const char* okLabel;
        const char* cancelLabel;
    } cases[] = {
        {"Файл успешно зашифрован.", "Сохранить", "Отправить"},
        {"Сохранить на носитель внесённые изменения?", "Да", "Нет"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.cancelLabel);
        MessageDialog dialog(QStringLiteral("Сообщение"), QString::fromUtf8(entry.text),
                             QString::fromUtf8(entry.okLabel), QString::fromUtf8(entry.cancelLabel), &m_window);
        dialog.open();
        // No close button is offered at all, so there is no close button that does nothing.
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint) << "no close button that does nothing";
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // close() is tried as well as Escape, and after both the dialog must still be showing with
        // no answer recorded.
        dialog.close();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.answer().isEmpty());
        // Only the real click sets the answer.
        QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.answer(), QStringLiteral("Cancel"));
    }
}

// The save dialog asks for a folder only, opening where it is told: a name cannot be typed there, so there is no
// replace question whose answer the saving would not follow.
TEST_F(DialogsTest, SaveLocationIsAFolderPickerOpeningInTheDefaultFolder) {
    // The folder the picker must open in, passed as its default.
    QTemporaryDir folder;
    DesktopServices services(&m_window, m_settings, answerTime);
    QString title;
    QString openedIn;
    bool foldersOnly = false;
    // chooseDirectory blocks in the dialog's own event loop. A timer started before the call
    // therefore inspects the dialog from inside that loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Polls every 20 ms. Until the file dialog is the active modal widget, the lambda returns
        // without stopping the timer.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll.stop();
        title = dialog->windowTitle();
        openedIn = dialog->directory().absolutePath();
        // Either the Directory file mode or the ShowDirsOnly option counts as a folder picker.
        foldersOnly = dialog->fileMode() == QFileDialog::Directory || dialog->testOption(QFileDialog::ShowDirsOnly);
        // Rejecting ends the modal loop, so chooseDirectory returns and is expected to give
        // nullopt.
        dialog->reject();
    });
    poll.start(20);
    EXPECT_EQ(services.chooseDirectory(QStringLiteral("Сохранить отчёт.pdf в:"), folder.path()), std::nullopt);
    EXPECT_EQ(title, QStringLiteral("Сохранить отчёт.pdf в:"));
    EXPECT_EQ(openedIn, QDir(folder.path()).absolutePath());
    EXPECT_TRUE(foldersOnly);
}

// Where each picker opened and whether its columns showed whole; the picker is answered by answer.
struct PickerSeen {
    // Absolute path of the folder shown when the dialog was first seen; it stays empty until then.
    QString openedIn;
    // True only if the tree had rows, all its sections fit in the viewport, and no visible column
    // was narrower than its content's size hint.
    bool columnsWhole = false;
};

// waitForColumns: the folder it opens in has files to list.
PickerSeen answerPicker(const std::function<std::optional<QString>()>& open,
                        const std::function<void(QFileDialog&)>& answer, bool waitForColumns) {
    // seen is captured by reference in the poll lambda and filled while open() blocks. It is
    // returned after the dialog has closed.
    PickerSeen seen;
    // Bounds the wait for whole columns to deadlineMs from the start of this call.
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // Recorded only at the first poll that finds the dialog, before answer can change its
        // directory.
        if (seen.openedIn.isEmpty()) seen.openedIn = dialog->directory().absolutePath();
        // The folder is read in the background and the columns sized after it: waited for.
        auto* view = dialog->findChild<QTreeView*>();
        const bool listed = view && view->model()->rowCount(view->rootIndex()) > 0;
        // The header's length is the total width of all sections. For example, sections of 300,
        // 100 and 120 pixels total 520, which fails against a 500-pixel viewport.
        seen.columnsWhole = listed && view->header()->length() <= view->viewport()->width();
        for (int column = 0; listed && column < view->header()->count(); ++column) {
            if (!view->header()->isSectionHidden(column) &&
                view->header()->sectionSize(column) < static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column))
                seen.columnsWhole = false;
        }
        // Without waitForColumns the dialog is answered at first sight. With it, polling goes on
        // until the columns are whole or deadlineMs has passed, and the dialog is then answered
        // either way so the test cannot hang.
        if (waitForColumns && !seen.columnsWhole && waited.elapsed() < deadlineMs) return;
        // The timer is stopped before answer runs, so the lambda cannot act on the dialog a second
        // time.
        poll.stop();
        answer(*dialog);
    });
    poll.start(20);
    // open() blocks in the dialog's modal loop while the poll answers from inside it, so open()
    // returns only after answer has closed the dialog.
    open();
    return seen;
}

// Each picker opens where the last one was left, also after a restart (the settings keep it), unless the flow names
// a folder; its detail view shows every column whole.
TEST_F(DialogsTest, PickersOpenInTheLastFolderUsedAndShowWholeColumns) {
    // The folder the first picker selects in; every later picker must open here.
    QTemporaryDir chosen;
    // A name longer than the picker's own first columns show, and a size of megabytes.
    const QString file = QDir(chosen.path()).filePath(QStringLiteral("заметки на неделю, отчёт.pdf"));
    QFile content(file);
    ASSERT_TRUE(content.open(QIODevice::WriteOnly));
    content.resize(2500000);
    content.close();
    QDir(chosen.path()).mkdir(QStringLiteral("Документы"));  // something for the folder picker to list
    {
        // This first DesktopServices lives only inside this block. The next one is built fresh on
        // the same settings, as after a restart.
        DesktopServices services(&m_window, m_settings, answerTime);
        std::optional<QString> picked;
        const PickerSeen first =
            answerPicker([&] { return picked = services.chooseOpenFile(QStringLiteral("Открыть")); },
                         [&](QFileDialog& dialog) {
                             // The answer moves to chosen, selects the file and accepts, so the
                             // picker's result is that file.
                             dialog.setDirectory(chosen.path());
                             dialog.selectFile(file);
                             static_cast<QDialog&>(dialog).done(QDialog::Accepted);
                         },
                         false);
        // With empty settings, the picker opens in the home folder.
        EXPECT_EQ(first.openedIn, QDir::home().absolutePath()) << "nothing used yet";
        // picked is assigned inside open, so it holds the value chooseOpenFile returned.
        EXPECT_EQ(picked, file);
    }
    // Built on the same settings object, so it can only know the folder through what the first
    // instance stored there.
    DesktopServices restarted(&m_window, m_settings, answerTime);
    // Every later picker is cancelled; only where it opened and how its columns looked are
    // checked.
    const auto reject = [](QFileDialog& dialog) { dialog.reject(); };
    // Three kinds of picker: a folder picker given an empty default, a save picker given a
    // suggested name, and an open picker. Each must start in chosen.
    for (const auto& open : std::vector<std::function<std::optional<QString>()>>{
             [&] { return restarted.chooseDirectory(QStringLiteral("Папка"), QString()); },
             [&] { return restarted.chooseSaveFile(QStringLiteral("Сохранить"), QStringLiteral("virel_nx.backup")); },
             [&] { return restarted.chooseOpenFile(QStringLiteral("Открыть")); }}) {
        // waitForColumns is true because chosen holds a file and a folder, so there are rows to
        // wait for.
        const PickerSeen seen = answerPicker(open, reject, true);
        EXPECT_EQ(seen.openedIn, QDir(chosen.path()).absolutePath());
        EXPECT_TRUE(seen.columnsWhole);
    }
}

// The desktop's xdg-utils as scripts in a private folder, alone on PATH: xdg-mime runs the script it is given,
// xdg-email and xdg-open note their arguments in "NAME.called", so the outcome depends neither on the real tools nor on
// their speed.
class FakeDesktop {
public:
    // The saved PATH is taken in the member initialiser, before the constructor replaces it, so
    // the destructor can restore it.
    explicit FakeDesktop(const QByteArray& queryScript) : m_savedPath(qgetenv("PATH")) {
        // The case's script becomes xdg-mime's body and decides what the desktop reports.
        addTool("xdg-mime", queryScript);
        for (const char* launcher : {"xdg-email", "xdg-open"})
            addTool(launcher, QByteArrayLiteral("printf '%s\\n' \"$@\" >\"$0.called\""));
        // A query that reads from here waits for ever: nobody writes.
        EXPECT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("never"))).constData(), 0600), 0);
        // PATH now holds only the private folder, so a lookup by name finds only these scripts.
        qputenv("PATH", QFile::encodeName(m_folder.path()));
    }
    // Puts the saved PATH back, so later tests find the real tools.
    ~FakeDesktop() { qputenv("PATH", m_savedPath); }

    QString path(const QString& name) const { return m_folder.filePath(name); }

    // What the launcher was given, one argument a line; empty while it has not run.
    QByteArray called(const char* launcher) const {
        QFile record(path(QString::fromLatin1(launcher) + QStringLiteral(".called")));
        // A missing record, meaning the launcher never ran, gives an empty array.
        return record.open(QIODevice::ReadOnly) ? record.readAll() : QByteArray();
    }

private:
    // ASSERT_TRUE inside this void helper returns only from addTool, so the constructor carries on
    // after a failure.
    void addTool(const char* name, const QByteArray& body) {
        QFile tool(path(QString::fromLatin1(name)));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write("#!/bin/sh\n" + body + '\n');
        // Owner read, write and execute, so the script can be run by name.
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Deleted together with its scripts, records and pipe when the FakeDesktop goes.
    QTemporaryDir m_folder;
    QByteArray m_savedPath;
};

// Sharing hands the file to the mail program the desktop names, or to one it cannot ask about in the time given;
// when the desktop names none, neither for mail nor for folders, sharing says that nothing took the file.
TEST_F(DialogsTest, ShareHandsTheFileToTheMailProgramOrSaysNothingTookIt) {
    // Each case gives the query script, the query's time limit, and whether the file should reach
    // xdg-email.
    const struct {
        const char* name;
        const char* queryScript;
        std::chrono::milliseconds queryTime;
        bool mailed;
    } cases[] = {
        {"no application", "exit 0", answerTime, false},
        {"a mail program", "echo mail.desktop", answerTime, true},
        {"no answer in the time given", "read -r line <\"${0%/*}/never\"", std::chrono::milliseconds(100), true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A new fake desktop for each case, so each case starts with no .called records.
        FakeDesktop desktop(entry.queryScript);
        DesktopServices services(&m_window, m_settings, entry.queryTime);
        // Only the path is passed on; the file itself is never created.
        const QString file = desktop.path(QStringLiteral("отчёт.pdf.vnx"));
        if (entry.mailed) {
            // nullopt means sharing reported no problem.
            EXPECT_EQ(services.shareFile(file, QStringLiteral("application/octet-stream")), std::nullopt);
            // The expected record is "--attach" and then the file's encoded path, each on its own
            // line, as the launcher's printf writes them.
            const QByteArray attached = "--attach\n" + QFile::encodeName(file) + '\n';
            // The launcher may run after shareFile returns, so its record is polled with waitUntil
            // rather than read once.
            EXPECT_TRUE(waitUntil([&] { return desktop.called("xdg-email") == attached; }))
                << "xdg-email was given: " << desktop.called("xdg-email").toStdString();
        } else {
            // The message names the file by its file name, not by its full path.
            EXPECT_EQ(services.shareFile(file, QStringLiteral("application/octet-stream")),
                      QStringLiteral("нет приложения, чтобы отправить файл отчёт.pdf.vnx"));
            EXPECT_EQ(desktop.called("xdg-email"), QByteArray());
        }
        // xdg-open never runs in any case, so no folder was shown.
        EXPECT_EQ(desktop.called("xdg-open"), QByteArray()) << "no folder was shown";
    }
}

// Opens a file progress, updates it, then closes it. The dialog must be hidden as soon as
// closeProgress returns.
TEST_F(DialogsTest, FileProgressLeavesTheScreenWhenClosed) {
    WidgetsInteraction ui(&m_window);
    ui.openFileProgress([] {});
    ui.updateFileProgress(1.0, 0);
    // The progress dialog is found as a child of the window.
    auto* progress = m_window.findChild<QProgressDialog*>();
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(progress->isVisible());
    ui.closeProgress();
    EXPECT_FALSE(progress->isVisible()) << "hidden at once, before the next question opens";
}

// While a file operation runs the window's close button still reaches the window, which asks whether to stop it;
// nothing else in the window takes input until the operation ends.
TEST_F(DialogsTest, FileProgressLeavesTheWindowsCloseButtonWorking) {
    // field starts enabled and disabledBefore starts disabled, to check that closing the progress
    // re-enables only what the progress disabled.
    auto* field = new QLineEdit(&m_window);
    field->show();
    auto* disabledBefore = new QLineEdit(&m_window);
    disabledBefore->setEnabled(false);
    WidgetsInteraction ui(&m_window);
    // No widget becomes the active modal one, yet the window's field is disabled.
    ui.openFileProgress([] {});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(field->isEnabled());
    ui.closeProgress();
    EXPECT_TRUE(field->isEnabled());
    EXPECT_FALSE(disabledBefore->isEnabled()) << "what was disabled before stays so";

    ui.openFileProgress([] {});
    // QWindow::close returns true when the window really closed, which shows the close request got
    // through while the progress was open.
    EXPECT_TRUE(m_window.windowHandle()->close()) << "the close reached the window";
    // Closes the second progress so nothing is left open.
    ui.closeProgress();
}

// Neither Escape nor close() hides it, and its text is set in a 20-point font.
TEST_F(DialogsTest, ProgressDialogCannotBeDismissed) {
    ProgressDialog dialog(QStringLiteral("Операция выполняется..."), &m_window);
    dialog.open();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    const auto* text = dialog.findChild<QLabel*>(QStringLiteral("dialogText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->font().pointSize(), 20);
}

// Each case clicks the button with the given label and checks the recorded answer. For the cancel
// button, the answer is "Cancel", not its label.
TEST_F(DialogsTest, ConnectionChoiceAppendsItsQuestionAndAnswersEachButton) {
    const struct {
        const char* button;
        const char* answer;
    } cases[] = {{"USB", "USB"}, {"NFC", "NFC"}, {"Отмена", "Cancel"}};
    for (const auto& entry : cases) {
        ConnectMessage dialog(QStringLiteral("Подключите основной ВИРЕЛ"), &m_window);
        dialog.open();
        const auto* text = dialog.findChild<QLabel*>(QStringLiteral("dialogText"));
        // The dialog adds its fixed question after a blank line following the given text.
        EXPECT_EQ(text->text(), QStringLiteral("Подключите основной ВИРЕЛ\n\nВыберите способ подключения ВИРЕЛ."));
        // Only the button whose label matches is clicked.
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == QString::fromUtf8(entry.button)) QTest::mouseClick(button, Qt::LeftButton);
        }
        EXPECT_EQ(dialog.answer(), QString::fromUtf8(entry.answer));
    }
    // After the loop, a fresh dialog checks that Escape alone answers "Cancel".
    ConnectMessage dialog(QStringLiteral("x"), &m_window);
    dialog.open();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.answer(), QStringLiteral("Cancel"));
}

// Adds a confirm callback that records every entry the dialog hands it.
class PasswordDialogTest : public DialogsTest {
protected:
    // The returned Confirm appends the entry's text to m_entries and gives the fixed verdict. It
    // captures this, so the dialog must not outlive the fixture.
    PasswordDialog::Confirm recording(PromptVerdict verdict) {
        return [this, verdict](const SecretText& entry) {
            m_entries.append(entry.toString());
            return verdict;
        };
    }

    // Entries confirmed so far, in order; empty means confirm was never called.
    QStringList m_entries;
};

// The refusal line comes in its own room and goes as soon as the user types: the buttons stay under the mouse.
TEST_F(PasswordDialogTest, EmptyEntryIsRefusedWithoutConfirming) {
    // nullptr here stands where other tests pass the callback for the forgot link.
    PasswordDialog dialog(PasMode::ModePIN, recording(PromptVerdict::Close), nullptr, &m_window);
    dialog.open();
    // The height and OK position are taken before the refusal, to show that the error line uses
    // room already reserved.
    const int height = dialog.height();
    const QPoint ok = dialog.okButton()->pos();
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.errorLabel()->isVisible());
    EXPECT_EQ(dialog.errorLabel()->text(), QStringLiteral("Необходимо ввести ПИН код"));
    EXPECT_TRUE(m_entries.isEmpty());
    // Runs pending layout events, so any change in size would show before the compare.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.height(), height);
    EXPECT_EQ(dialog.okButton()->pos(), ok);

    // Typing one character hides the error line again.
    QTest::keyClicks(dialog.entryField(), QStringLiteral("1"));
    EXPECT_FALSE(dialog.errorLabel()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.height(), height);
    EXPECT_EQ(dialog.okButton()->pos(), ok);
}

// Cancel after typing leaves the dialog rejected, never calls confirm, and empties the field.
TEST_F(PasswordDialogTest, CancelNeverConfirms) {
    PasswordDialog dialog(PasMode::ModePUK, recording(PromptVerdict::Close), nullptr, &m_window);
    dialog.open();
    QTest::keyClicks(dialog.entryField(), QStringLiteral("12345678"));
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(m_entries.isEmpty());
    EXPECT_TRUE(dialog.entryField()->text().isEmpty()) << "the secret does not stay in the closed prompt";
}

// The verdict from confirm decides the outcome. KeepEntry keeps the text and the dialog open;
// ClearEntry empties the field but stays open; Close closes the dialog with the field empty.
TEST_F(PasswordDialogTest, VerdictDecidesWhatHappensToTheEntry) {
    const struct {
        PromptVerdict verdict;
        bool open;
        const char* entryAfter;
    } cases[] = {{PromptVerdict::KeepEntry, true, "1111"},
                 {PromptVerdict::ClearEntry, true, ""},
                 {PromptVerdict::Close, false, ""}};
    for (const auto& entry : cases) {
        // Cleared for each case, so the exactly-once check sees only this case's entries.
        m_entries.clear();
        PasswordDialog dialog(PasMode::ModePIN, recording(entry.verdict), nullptr, &m_window);
        dialog.open();
        QTest::keyClicks(dialog.entryField(), QStringLiteral("1111"));
        // Return in the field confirms, and exactly one recorded entry shows it was handled only
        // once.
        QTest::keyClick(dialog.entryField(), Qt::Key_Return);
        EXPECT_EQ(m_entries, QStringList{QStringLiteral("1111")}) << "Enter confirms exactly once";
        EXPECT_EQ(dialog.isVisible(), entry.open);
        EXPECT_EQ(dialog.entryField()->text(), QString::fromUtf8(entry.entryAfter));
    }
}

// For each mode the placeholder, the 255 limit, the password echo and the control names are
// checked. The forgot link appears only where the case names one, and clicking it passes the
// dialog's mode on.
TEST_F(PasswordDialogTest, FieldIsHiddenLimitedAndNamedByItsMode) {
    const struct {
        PasMode mode;
        const char* hint;
        const char* link;
    } cases[] = {{PasMode::ModePIN, "Введите ПИН код", "Забыли или заблокировали ПИН?"},
                 {PasMode::ModePUK, "Введите PUK код", nullptr},
                 {PasMode::ModeClear, "Введите Пароль очистки", nullptr},
                 {PasMode::ModePasNote, "Введите Пароль Блокнота", "Забыли или заблокировали пароль?"}};
    for (const auto& entry : cases) {
        // Starts at ModeClear, a mode with no link, so a match after the click shows the link
        // passed the dialog's own mode.
        PasMode opened = PasMode::ModeClear;
        PasswordDialog dialog(
            entry.mode, recording(PromptVerdict::Close), [&opened](PasMode mode, QWidget*) { opened = mode; },
            &m_window);
        dialog.open();
        EXPECT_EQ(dialog.entryField()->placeholderText(), QString::fromUtf8(entry.hint));
        EXPECT_EQ(dialog.entryField()->maxLength(), 255);
        EXPECT_EQ(dialog.entryField()->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(unnamedControls(&dialog).empty());
        QPushButton* link = nullptr;
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            // The link is found by its leading text; the last button that matches wins.
            if (button->text().startsWith(QStringLiteral("Забыли"))) link = button;
        }
        if (!entry.link) {
            EXPECT_EQ(link, nullptr);
            continue;
        }
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->text(), QString::fromUtf8(entry.link));
        QTest::mouseClick(link, Qt::LeftButton);
        EXPECT_EQ(opened, entry.mode);
    }
}

// A count of -1 hides the tries line; other counts are shown under the entry. Counts of 1 and 0
// take the warning colour, and 0 also disables the entry and OK.
TEST_F(PasswordDialogTest, TriesLeftShowUnderTheEntryInTheWarningColourAtTheLastOne) {
    const struct {
        PasMode mode;
        int tries;
        const char* text;
        bool warning;
    } cases[] = {{PasMode::ModePIN, -1, "", false},
                 {PasMode::ModePIN, 3, "Осталось попыток: 3", false},
                 {PasMode::ModePUK, 2, "Осталось попыток: 2", false},
                 {PasMode::ModePIN, 1, "Осталось попыток: 1", true},
                 {PasMode::ModePasNote, 0, "Пароль Блокнота заблокирован", true}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.tries);
        // The last argument is a callback giving the case's tries count.
        PasswordDialog dialog(entry.mode, recording(PromptVerdict::Close), nullptr, &m_window,
                              [&entry] { return entry.tries; });
        dialog.open();
        QLabel* tries = dialog.triesLabel();
        EXPECT_EQ(tries->isVisible(), entry.tries >= 0);
        EXPECT_EQ(tries->text(), QString::fromUtf8(entry.text));
        if (entry.tries >= 0) {
            EXPECT_GT(tries->y(), dialog.entryField()->y());
        }
        // Only the cases marked as warnings, the counts of 1 and 0, are drawn in
        // ThemeColor::orange.
        EXPECT_EQ(tries->palette().color(QPalette::WindowText) == ThemeColor::orange, entry.warning);
        EXPECT_EQ(dialog.entryField()->isEnabled(), entry.tries != 0);
        EXPECT_EQ(dialog.okButton()->isEnabled(), entry.tries != 0);
    }
}

// confirm lowers the shared count, so each refusal shows a new number: 2 becomes 1 after the first
// Return, and 1 becomes 0 after the second.
TEST_F(PasswordDialogTest, RefusedEntryShowsTheNewCountUntilTheBlockedSecretTakesNoEntry) {
    // Shared by reference between the confirm callback and the tries callback.
    int tries = 2;
    bool linkOpened = false;
    PasswordDialog dialog(
        PasMode::ModePIN,
        [&](const SecretText& entry) {
            m_entries.append(entry.toString());
            --tries;
            return PromptVerdict::KeepEntry;
        },
        [&linkOpened](PasMode, QWidget*) { linkOpened = true; }, &m_window, [&tries] { return tries; });
    dialog.open();
    QTest::keyClicks(dialog.entryField(), QStringLiteral("1111"));
    QTest::keyClick(dialog.entryField(), Qt::Key_Return);
    // One try is left, so the line takes the warning colour, and focus goes back to the field for
    // the next attempt.
    EXPECT_EQ(dialog.triesLabel()->text(), QStringLiteral("Осталось попыток: 1"));
    EXPECT_EQ(dialog.triesLabel()->palette().color(QPalette::WindowText), ThemeColor::orange);
    EXPECT_EQ(dialog.focusWidget(), dialog.entryField());

    // The second refusal brings the count to 0. The field is disabled and emptied although the
    // verdict was KeepEntry.
    QTest::keyClick(dialog.entryField(), Qt::Key_Return);
    EXPECT_EQ(dialog.triesLabel()->text(), QStringLiteral("ПИН код заблокирован"));
    EXPECT_FALSE(dialog.entryField()->isEnabled());
    EXPECT_TRUE(dialog.entryField()->text().isEmpty()) << "a refused secret does not stay in a dead field";
    // Return sent to the dialog itself must not confirm anything once the secret is blocked.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(m_entries.size(), 2) << "nothing more is confirmed";
    // The forgot link is found by object name and holds focus, so the user can go on from it.
    auto* link = dialog.findChild<QPushButton*>(QStringLiteral("linkLabel"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(dialog.focusWidget(), link);
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_TRUE(linkOpened);
    // Opening the link leaves the dialog open.
    EXPECT_TRUE(dialog.isVisible());
}

// The first click on the eye shows the entry and the second hides it again.
TEST_F(PasswordDialogTest, EyeButtonShowsAndHidesTheEntry) {
    PasswordDialog dialog(PasMode::ModePIN, recording(PromptVerdict::Close), nullptr, &m_window);
    dialog.open();
    auto* eye = dialog.findChild<QToolButton*>();
    ASSERT_NE(eye, nullptr);
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(dialog.entryField()->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(eye, Qt::LeftButton);
    EXPECT_EQ(dialog.entryField()->echoMode(), QLineEdit::Password);
}

// Both kinds are the same labelled entry with its problem under it; only the secret one masks its text behind an eye
// button and has a line for the tries left.
TEST_F(DialogsTest, EntryFieldOfEitherKindIsLabelledLimitedAndShowsItsProblem) {
    // The shared checks run for both kinds; the secret-only checks come after the continue.
    for (const EntryField::Kind kind : {EntryField::Kind::Plain, EntryField::Kind::Secret}) {
        const bool secret = kind == EntryField::Kind::Secret;
        SCOPED_TRACE(secret);
        EntryField field(kind, QStringLiteral("Имя группы"), QStringLiteral("Подсказка"), 30, &m_window);
        field.show();
        QLineEdit* edit = field.edit();
        EXPECT_EQ(edit->placeholderText(), QStringLiteral("Подсказка"));
        EXPECT_EQ(edit->accessibleName(), QStringLiteral("Имя группы"));
        EXPECT_EQ(edit->maxLength(), 30);
        // The label's buddy is the edit, so the label's shortcut moves focus to the edit.
        EXPECT_EQ(field.findChild<QLabel*>()->buddy(), edit);
        // The edit is the focus proxy, so giving the field focus puts it in the edit.
        EXPECT_EQ(field.focusProxy(), edit);
        EXPECT_TRUE(unnamedControls(&field).empty());

        EXPECT_EQ(field.problem(), QString());
        // A non-empty problem shows the fieldError label; setting an empty one clears problem()
        // again.
        field.setProblem(QStringLiteral("Необходимо ввести имя группы"));
        EXPECT_EQ(field.problem(), QStringLiteral("Необходимо ввести имя группы"));
        EXPECT_TRUE(field.findChild<QLabel*>(QStringLiteral("fieldError"))->isVisible());
        field.setProblem(QString());
        EXPECT_EQ(field.problem(), QString());

        EXPECT_EQ(edit->echoMode(), secret ? QLineEdit::Password : QLineEdit::Normal);
        EXPECT_EQ(field.findChild<QLabel*>(QStringLiteral("triesLeft")) != nullptr, secret);
        auto* eye = field.findChild<QToolButton*>();
        // Stops this round if a plain field has an eye or a secret field lacks one.
        ASSERT_EQ(eye != nullptr, secret);
        if (!secret) continue;
        EXPECT_EQ(eye->accessibleName(), QStringLiteral("Показать пароль"));
        // Each click toggles the echo mode and swaps the eye's accessible name and tooltip, and
        // the tooltip names the Ctrl+H shortcut.
        QTest::mouseClick(eye, Qt::LeftButton);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(eye->accessibleName(), QStringLiteral("Скрыть пароль"));
        EXPECT_EQ(eye->toolTip(), QStringLiteral("Скрыть пароль (Ctrl+H)"));
        QTest::mouseClick(eye, Qt::LeftButton);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(eye->toolTip(), QStringLiteral("Показать пароль (Ctrl+H)"));

        EXPECT_EQ(field.triesLeftText(), QString());
        // A count of 2 gives the tries text, and -1 clears it again.
        field.setTriesLeft(PasMode::ModePIN, 2);
        EXPECT_EQ(field.triesLeftText(), QStringLiteral("Осталось попыток: 2"));
        field.setTriesLeft(PasMode::ModePIN, -1);
        EXPECT_EQ(field.triesLeftText(), QString());
    }
}

// The bar sits 20 pixels in from each side of the window with its bottom at 200, keeps at least 14
// pixels of padding above its text, and is deleted once its time has passed.
TEST_F(DialogsTest, SnackBarFloatsNearTheTopAndGoesAfter1400Ms) {
    EXPECT_EQ(Interaction::snackBarDefaultMs, 1400);
    QElapsedTimer sinceShown;
    sinceShown.start();
    SnackBar* bar = SnackBar::show(&m_window, QStringLiteral("Режим для себя"), Interaction::snackBarDefaultMs);
    // QPointer becomes null once the bar is deleted, which is what waitUntil watches for.
    QPointer<SnackBar> watched(bar);
    EXPECT_EQ(bar->x(), 20);
    // With the 480-pixel window, the bar is 440 pixels wide.
    EXPECT_EQ(bar->width(), m_window.width() - 40);
    // bottom() is the last pixel row, so adding 1 gives the edge. For example, a bar 60 pixels
    // high spans rows 140 to 199.
    EXPECT_EQ(bar->geometry().bottom() + 1, 200);
    // The text whole inside the bar, with the padding of its rounded frame around it.
    EXPECT_GE(bar->contentsRect().height(), bar->fontMetrics().height());
    EXPECT_GE(bar->contentsRect().top(), 14);
    ASSERT_TRUE(waitUntil([&] { return watched.isNull(); }));
    // Only the lower bound: a loaded machine may hide it late, a correct timer never early.
    EXPECT_GE(sinceShown.elapsed(), Interaction::snackBarDefaultMs) << "gone too early";
}

// Both bars are given 5000 ms, which keeps their own timers out of the way; showing the second is
// what must remove the first.
TEST_F(DialogsTest, NewerSnackBarReplacesTheShownOne) {
    QPointer<SnackBar> first(SnackBar::show(&m_window, QStringLiteral("Режим для себя"), 5000));
    SnackBar::show(&m_window, QStringLiteral("Режим группы"), 5000);
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));
    // Exactly one bar remains, and it is the newer one.
    const auto bars = m_window.findChildren<SnackBar*>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars.first()->text(), QStringLiteral("Режим группы"));
}

// The cancel callback runs for the user's click on the cancel button but not when the program
// closes the prompt.
TEST_F(DialogsTest, NfcPromptReportsOnlyTheUsersCancel) {
    WidgetsInteraction ui(&m_window);
    int cancels = 0;
    ui.openNfcPrompt([&cancels] { ++cancels; });
    auto* prompt = m_window.findChild<MessageDialog*>();
    ASSERT_NE(prompt, nullptr);
    ASSERT_NE(prompt->cancelButton(), nullptr);
    // The cancel button is the prompt's only button.
    EXPECT_EQ(prompt->findChildren<QPushButton*>().size(), 1);
    EXPECT_EQ(prompt->cancelButton()->text(), QStringLiteral("Отмена"));
    QTest::mouseClick(prompt->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);

    // This second prompt is closed by the program, so the cancel count must stay at 1.
    ui.openNfcPrompt([&cancels] { ++cancels; });
    ui.closeNfcPrompt();
    // The prompt may leave the window after closeNfcPrompt returns, so its absence is awaited
    // rather than checked at once.
    EXPECT_TRUE(waitUntil([&] { return m_window.findChildren<MessageDialog*>().isEmpty(); }));
    EXPECT_EQ(cancels, 1);
}

}  // namespace
