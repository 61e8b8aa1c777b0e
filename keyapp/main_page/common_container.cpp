// SPDX-License-Identifier: GPL-3.0-or-later
#include "common_container.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "base/texts.h"
#include "encryption_form.h"
#include "reader_connection/reader_connection.h"
#include "side_column.h"
#include "widgets/buttons.h"
#include "widgets/entry_field.h"
#include "widgets/theme.h"

namespace {

// The QLineEdit cuts typed or pasted pass phrases at this many characters.
constexpr int passPhraseMaxLength = 108;
const EyeTexts passPhraseEyeTexts{QStringLiteral("Показать парольную фразу"), QStringLiteral("Скрыть парольную фразу")};
constexpr char16_t folderGlyph = 0xe2c7;
constexpr char16_t shareGlyph = 0xe80d;
constexpr char16_t clearGlyph = 0xe16c;
constexpr char16_t arrowDownwardGlyph = 0xe5db;
constexpr char16_t arrowUpwardGlyph = 0xe5d8;
// The colour of the action button while the operation is OpUnknown.
const QColor unknownColor(0x9E, 0x9E, 0x9E);

// Only the border of the focused area is styled: teal on the plain side and orange on the
// encrypted side (see makeArea).
QString areaStyle(const QColor& focusColor) {
    return QStringLiteral("QPlainTextEdit:focus { border: 2px solid %1; }").arg(focusColor.name());
}

// The first local file of a drag, if any.
QString droppedFile(const QMimeData* mime) {
    // Remote URLs are skipped. An empty result means the drag carries no local file, and
    // eventFilter then lets the event go on.
    if (!mime || !mime->hasUrls()) return {};
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) return url.toLocalFile();
    }
    return {};
}

}  // namespace

// m_copyText is declared before m_form, so it is fully constructed before EncryptionForm receives
// a reference to it.
CommonContainer::CommonContainer(WorkMode workMode, CardContext context, const ApplSettings& settings,
                                 hostkit::BinaryMessenger* messenger, const QString& incomingFile, QWidget* parent)
    : QWidget(parent),
      m_copyText(messenger),
      m_form(new EncryptionForm(workMode, context, settings, m_copyText, this)) {
    setObjectName(QStringLiteral("commonContainer"));
    // The layout must exist before makeArea(false), which adds the plain label and row to it
    // itself, so they come first. The pass phrase row is not added here: render places it through
    // placePassPhraseRow.
    m_layout = new QVBoxLayout(this);
    m_plain = makeArea(false);
    m_passRow = makePassPhraseRow();
    m_actionRow = makeActionRow();
    m_fast = new QCheckBox(QStringLiteral("Ускоренный"), this);
    m_fast->setObjectName(QStringLiteral("fastMode"));
    // The encrypted side is laid out here rather than in makeArea, so that it follows the action
    // row and the "Ускоренный" box.
    m_encrypted = makeArea(true);
    m_layout->addWidget(m_actionRow);
    m_layout->addWidget(m_fast);
    m_layout->addWidget(m_encrypted.label);
    auto* encryptedRow = new QHBoxLayout;
    encryptedRow->addWidget(m_encrypted.edit, 1);
    encryptedRow->addWidget(m_encrypted.side);
    m_layout->addLayout(encryptedRow, 1);
    // Only group mode gets the selector. Elsewhere m_groupSelector stays null, and render checks
    // for that.
    if (workMode == WorkMode::ModeGR) m_layout->addWidget(m_groupSelector = makeGroupSelector());

    connect(m_fast, &QCheckBox::toggled, m_form, &EncryptionForm::setFastMode);
    // Every change of the form redraws the whole container from the form's state.
    connect(m_form, &EncryptionForm::changed, this, &CommonContainer::render);
    connect(m_form, &EncryptionForm::passPhraseFocusWanted, this, [this] { m_passEdit->setFocus(); });
    connect(m_form, &EncryptionForm::focusRemoved, this, [this] {
        if (QWidget* focused = focusWidget()) focused->clearFocus();
    });
    // The first render also inserts or hides the pass phrase row and fills in the labels before
    // the widget is shown.
    render();
    // A new form holds no device session (on NFC the card is let go); the gate of the next operation reconnects.
    context.reader.readerDisconnect();
    // Taken after the first render. takeFile emits changed, which renders again in file mode for
    // decryption.
    if (!incomingFile.isEmpty()) m_form->takeFile(incomingFile, EncOperation::OpDecrypt);
}

// The pass phrase entry is handed to wipeEntry when the container goes away.
CommonContainer::~CommonContainer() { wipeEntry(m_passEdit); }

CommonContainer::Area CommonContainer::makeArea(bool encryptedSide) {
    Area area;
    area.label = new QLabel(this);
    area.edit = new QPlainTextEdit(this);
    // The label's mnemonic then moves the focus into the text area.
    area.label->setBuddy(area.edit);
    // A message has no tabs to type: Tab moves on to the next control.
    area.edit->setTabChangesFocus(true);
    area.edit->setObjectName(encryptedSide ? QStringLiteral("DecryptForm") : QStringLiteral("EncryptForm"));
    area.edit->setStyleSheet(areaStyle(encryptedSide ? ThemeColor::orange : ThemeColor::teal));
    // Mouse presses and drops reach the QPlainTextEdit's viewport, not the edit itself, so both
    // are filtered.
    area.edit->viewport()->installEventFilter(this);
    area.edit->installEventFilter(this);
    area.side = new SideColumn(this);
    const EncOperation operation = encryptedSide ? EncOperation::OpDecrypt : EncOperation::OpEncrypt;
    QToolButton* choose = makeGlyphButton(folderGlyph, chooseFileTitle(operation), this);
    // The button captures its side's operation: the plain side chooses a file to encrypt, the
    // encrypted side one to decrypt.
    connect(choose, &QToolButton::clicked, this, [this, operation] { m_form->chooseFile(operation); });
    QToolButton* copy = makeGlyphButton(IconGlyph::contentCopy, QStringLiteral("Копировать всё"), this);
    connect(copy, &QToolButton::clicked, this, [this, encryptedSide] { m_form->copyAll(encryptedSide); });
    area.share = makeGlyphButton(shareGlyph, QStringLiteral("Поделиться"), this);
    connect(area.share, &QToolButton::clicked, this, [this, encryptedSide] { m_form->share(encryptedSide); });
    // The side column shows them in this order: choose, copy, share.
    for (QToolButton* button : {choose, copy, area.share}) area.side->addButton(button);

    if (encryptedSide) {
        // m_rendering stops render's own setPlainText from being reported back as an edit. The
        // clipboard is passed so that the form can recognise a paste: for example, if the area
        // held 10 characters and now holds 500, the form takes the clipboard text as the whole
        // content.
        connect(area.edit, &QPlainTextEdit::textChanged, this, [this] {
            if (m_rendering) return;
            const QString clipboard = QGuiApplication::clipboard()->text();
            m_form->encryptedEdited(m_encrypted.edit->toPlainText(),
                                    clipboard.isEmpty() ? std::nullopt : std::optional<QString>(clipboard));
        });
    } else {
        // The plain side adds itself to the layout here, which puts it above everything the
        // constructor adds.
        m_layout->addWidget(area.label);
        auto* row = new QHBoxLayout;
        row->addWidget(area.edit, 1);
        row->addWidget(area.side);
        m_layout->addLayout(row, 1);
        connect(area.edit, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_rendering) m_form->plainEdited(m_plain.edit->toPlainText());
        });
    }
    return area;
}

// Built unattached. render decides through placePassPhraseRow whether and where it appears.
QWidget* CommonContainer::makePassPhraseRow() {
    auto* row = new QWidget(this);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_passLabel = new QLabel(row);
    m_passEdit = new QLineEdit(row);
    m_passEdit->setObjectName(QStringLiteral("passPhrase"));
    m_passEdit->setMaxLength(passPhraseMaxLength);
    QToolButton* eye = makeEyeButton(m_passEdit, passPhraseEyeTexts, row);
    // textEdited fires only for user edits, not for wipeEntry or other programmatic changes, so
    // clearing the field never echoes back into the form.
    connect(m_passEdit, &QLineEdit::textEdited, m_form, &EncryptionForm::setPassPhraseField);
    // Enter in the pass phrase field runs the same action as the button.
    connect(m_passEdit, &QLineEdit::returnPressed, m_form, &EncryptionForm::EncryptButPress);
    layout->addWidget(m_passLabel);
    auto* entry = new QHBoxLayout;
    entry->addWidget(m_passEdit, 1);
    entry->addWidget(eye);
    layout->addLayout(entry);
    return row;
}

QWidget* CommonContainer::makeActionRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_actionButton = new QPushButton(row);
    m_actionButton->setObjectName(QStringLiteral("encryptButton"));
    // Lets Enter press the button while it has focus.
    m_actionButton->setAutoDefault(true);
    connect(m_actionButton, &QPushButton::clicked, m_form, &EncryptionForm::EncryptButPress);
    pressOnCtrlEnter(m_actionButton, this);
    QToolButton* clear = makeGlyphButton(clearGlyph, QStringLiteral("Очистить все формы"), row);
    clear->setObjectName(QStringLiteral("clearForms"));
    connect(clear, &QToolButton::clicked, m_form, &EncryptionForm::clearAll);
    layout->addWidget(m_actionButton, 1);
    layout->addWidget(clear);
    return row;
}

QToolButton* CommonContainer::makeGroupSelector() {
    // A list entry with the drop-down arrow of a choice, outlined like the fields, so that it reads as clickable.
    auto* selector = new QToolButton(this);
    selector->setObjectName(QStringLiteral("groupSelector"));
    selector->setToolTip(QStringLiteral("Выбрать группу"));
    selector->setAccessibleName(QStringLiteral("Выбрать группу"));
    selector->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Right to left puts the drop-down arrow icon to the right of the text.
    selector->setLayoutDirection(Qt::RightToLeft);
    selector->setCursor(Qt::PointingHandCursor);
    selector->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    selector->setIcon(Theme::themedGlyphIcon(IconGlyph::arrowDropDown));
    pressOnEnter(selector);
    connect(selector, &QToolButton::clicked, this, &CommonContainer::openGroupMenu);
    return selector;
}

void CommonContainer::openGroupMenu() {
    // Guards against a second click arriving while loadGroups runs the event loop.
    if (m_choosingGroup) return;
    m_choosingGroup = true;
    // The list of the token in the reader now, which need not be the one the cache was read from. Unread, the menu
    // would offer what is left of another token's, or say there are no groups.
    if (m_form->loadGroups()) showGroupMenu();
    m_choosingGroup = false;
}

void CommonContainer::showGroupMenu() {
    // A stack menu run with exec. The action lambdas capture it by reference, and it lives until
    // exec returns.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("groupMenu"));
    // An empty list shows a disabled hint instead of an empty menu.
    if (m_form->groups().isEmpty())
        menu.addAction(QStringLiteral("Групп нет: их создают в меню «Группы»"))->setEnabled(false);
    // Each name in its group's colour, as its icon: QMenu draws every item's text in one colour.
    for (const GroupRecord& group : m_form->groups()) {
        // Admin groups are orange. Others are pale cyan on a dark theme and navy on a light one.
        const QColor color = group.isAdmin     ? ThemeColor::orange
                             : Theme::isDark() ? ThemeColor::paleCyan
                                               : ThemeColor::navy;
        // Created without a parent: setDefaultWidget below hands it to the action.
        auto* entry = new QToolButton;
        entry->setObjectName(QStringLiteral("groupEntry"));
        entry->setText(group.groupName);
        entry->setIcon(Theme::glyphIcon(IconGlyph::groups, color));
        entry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        entry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        entry->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 6px 16px 6px 8px; }"
                                            "QToolButton:hover, QToolButton:focus { background: %2; }")
                                 .arg(color.name(), QStringLiteral("rgba(70, 159, 176, 60)")));
        auto* action = new QWidgetAction(&menu);
        action->setText(group.groupName);
        action->setDefaultWidget(entry);
        // The button widget takes the click itself, so the click is forwarded to trigger the
        // action.
        connect(entry, &QToolButton::clicked, action, &QAction::trigger);
        // The name is copied, so the lambda does not refer to the group record.
        const QString name = group.groupName;
        connect(action, &QAction::triggered, &menu, [this, &menu, name] {
            menu.close();
            m_form->setSelectedGroup(name);
        });
        menu.addAction(action);
    }
    // Below the selector, or above it where the window ends first.
    const QPoint below = m_groupSelector->mapToGlobal(QPoint(0, m_groupSelector->height()));
    const int windowBottom = window()->mapToGlobal(QPoint(0, window()->height())).y();
    const int height = menu.sizeHint().height();
    // Example: the selector's bottom is at y=700, the menu is 200 high, and the window ends at
    // 850. Since 900 > 850, the menu opens with its top at the selector's top minus 200.
    menu.exec(below.y() + height <= windowBottom ? below : m_groupSelector->mapToGlobal(QPoint(0, -height)));
}

// Removing and re-inserting is how the row moves. When hidden, it is only taken out of the layout,
// not destroyed.
void CommonContainer::placePassPhraseRow(bool show, bool afterActions) {
    m_layout->removeWidget(m_passRow);
    m_passRow->setVisible(show);
    if (!show) return;
    const int actionsAt = m_layout->indexOf(m_actionRow);
    // Example, after the removal: the plain label is 0, the plain row 1, the action row 2,
    // "Ускоренный" 3 and the encrypted label 4. Decrypting inserts at 4, below the actions and
    // above the encrypted area. Encrypting inserts at 2, above the action row.
    m_layout->insertWidget(afterActions ? actionsAt + 2 : actionsAt, m_passRow);
}

void CommonContainer::render() {
    // While set, textChanged from the setPlainText calls below is ignored, so redrawing never
    // counts as an edit.
    m_rendering = true;
    const EncryptionForm& form = *m_form;
    const bool fileMode = form.fileMode();
    const QString noun = fileMode ? QStringLiteral("файл") : QStringLiteral("текст");
    m_plain.label->setText(QStringLiteral("Исходный ") + noun + QStringLiteral(" (незашифрованный)"));
    m_plain.edit->setPlaceholderText(fileMode ? QStringLiteral("Здесь будет расшифрованный файл")
                                              : SharedText::enterPrefix + noun);
    m_encrypted.label->setText(QStringLiteral("Зашифрованный ") + noun);
    m_encrypted.edit->setPlaceholderText(fileMode ? QStringLiteral("Здесь будет зашифрованный файл")
                                                  : QStringLiteral("Вставьте зашифрованный ") + noun);
    for (const auto& [edit, text] :
         {std::pair{m_plain.edit, form.plainText()}, {m_encrypted.edit, form.encryptedText()}}) {
        // Set only when different, because setPlainText resets the cursor and the undo history.
        if (edit->toPlainText() != text) edit->setPlainText(text);
    }
    m_plain.share->setVisible(fileMode);
    m_encrypted.share->setVisible(fileMode);

    const bool encrypting = form.operation() == EncOperation::OpEncrypt;
    const bool decrypting = form.operation() == EncOperation::OpDecrypt;
    const bool passPhraseMode = form.workMode() != WorkMode::ModeGR;
    // The row exists in every mode except GR. It sits below the actions only while decrypting.
    placePassPhraseRow(passPhraseMode, decrypting);
    // The repeat prompt appears only during the repeat step of an encryption.
    const QString passLabel = form.repeatState() && !decrypting ? QStringLiteral("Повторите парольную фразу")
                                                                : QStringLiteral("Парольная фраза");
    m_passLabel->setText(passLabel);
    m_passEdit->setAccessibleName(passLabel);
    m_passEdit->setPlaceholderText(form.repeatState() && !decrypting
                                       ? QStringLiteral("Повторите парольную фразу")
                                       : QStringLiteral("Парольная фраза (может быть пустой)"));
    // The form empties its pass phrase (a repeat, a mismatch, "Очистить все формы"); every other change came from here.
    if (form.passPhraseField().isEmpty() && !m_passEdit->text().isEmpty()) wipeEntry(m_passEdit);

    m_actionButton->setText(form.buttonLabel());
    const QColor color = encrypting ? ThemeColor::teal : decrypting ? ThemeColor::orange : unknownColor;
    m_actionButton->setIcon(Theme::glyphIcon(decrypting ? arrowUpwardGlyph : arrowDownwardGlyph, color));
    m_actionButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(color.name()));
    // With no text on either side there is nothing to run, so the button is disabled.
    m_actionButton->setEnabled(form.operation() != EncOperation::OpUnknown);
    // The speed option applies only to encrypting a file.
    m_fast->setVisible(fileMode && encrypting);
    // Set only on a difference. The toggled signal then passes the same value to setFastMode,
    // which just stores it.
    if (m_fast->isChecked() != form.fastMode()) m_fast->setChecked(form.fastMode());
    if (m_groupSelector) {
        const QString group = form.selectedGroup();
        m_groupSelector->setText(QStringLiteral("Текущая группа: ") +
                                 (group.isEmpty() ? QStringLiteral("не выбрана") : group));
    }
    m_rendering = false;
}

bool CommonContainer::eventFilter(QObject* watched, QEvent* event) {
    const bool encryptedSide = watched == m_encrypted.edit || watched == m_encrypted.edit->viewport();
    const bool plainSide = watched == m_plain.edit || watched == m_plain.edit->viewport();
    // Events of objects other than the two areas and their viewports pass straight on.
    if (!encryptedSide && !plainSide) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            // A drag without a local file is not accepted here and gets the default handling.
            if (droppedFile(drag->mimeData()).isEmpty()) break;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString file = droppedFile(drop->mimeData());
            if (file.isEmpty()) break;
            drop->acceptProposedAction();
            // The side it lands on decides the operation: the encrypted area decrypts, the plain
            // area encrypts.
            m_form->takeFile(file, encryptedSide ? EncOperation::OpDecrypt : EncOperation::OpEncrypt);
            return true;
        }
        // The press switches the form's operation but is not consumed, so the cursor is still
        // placed as usual.
        case QEvent::MouseButtonPress:
            if (encryptedSide)
                m_form->encryptedTapped();
            else
                m_form->plainTapped();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

void CommonContainer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The group list is loaded on the first show only, not on later re-shows.
    if (m_shown) return;
    m_shown = true;
    // The zero timer runs the read from the event loop once the window is visible. Its boolean
    // result is dropped.
    if (m_form->workMode() == WorkMode::ModeGR) QTimer::singleShot(0, m_form, &EncryptionForm::loadGroups);
}
