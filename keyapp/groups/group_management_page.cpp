// SPDX-License-Identifier: GPL-3.0-or-later
#include "group_management_page.h"

#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "base/device_changes.h"
#include "base/interaction.h"
#include "base/texts.h"
#include "card_utils/group_list.h"
#include "group_dialog.h"
#include "group_invite_dialog.h"
#include "widgets/app_bar.h"
#include "widgets/theme.h"
#include "widgets/tile_grid.h"
#include "widgets/top_dialog.h"

namespace {

// The list is sized to its lines within these pixel bounds and scrolls inside itself past the
// maximum.
constexpr int listMinHeight = 56;
constexpr int listMaxHeight = 400;
// Added above and below each line's own size hint.
constexpr int linePadding = 8;
const QColor selectionColor{0x46, 0x9F, 0xB0};

// Keeps a line's own colour when it is selected, so this device's groups stay orange on the highlight; lines get
// room to be tapped.
class GroupLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // For example, a 20-pixel line becomes 36 pixels.
        return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 2 * linePadding);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant foreground = index.data(Qt::ForegroundRole);
        // Lines without a foreground give an invalid variant and keep the default highlighted
        // text. Admin lines keep their orange on the selection.
        if (foreground.canConvert<QBrush>())
            option->palette.setBrush(QPalette::HighlightedText, foreground.value<QBrush>());
        // The highlight colour is replaced for every line, whether or not it has its own
        // foreground.
        option->palette.setColor(QPalette::Highlight, selectionColor);
    }
};

// A plain horizontal rule placed above each tile grid.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

}  // namespace

GroupManagementPage::GroupManagementPage(ScreenContext screen, QWidget* parent)
    : QWidget(parent), m_screen(screen), m_copyText(screen.messenger) {
    setObjectName(QStringLiteral("groupManagementPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(
        QStringLiteral("Управление группами"), [this] { m_screen.navigator.pop(); }, nullptr, this));

    auto* scroll = new QScrollArea(this);
    // The list and the tiles in it take the focus; the area itself is no stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the scroll area's width, so the tile grids use the full page.
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 10);

    m_list = new QListWidget(content);
    m_list->setObjectName(QStringLiteral("groupList"));
    m_list->setAccessibleName(QStringLiteral("Группы"));
    m_list->setItemDelegate(new GroupLineDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    column->addWidget(m_list);
    // Clearing the list reports row -1. Ignoring it keeps m_selected, so the selection survives a
    // redraw.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) m_selected = row;
    });

    // Each call adds a divider, then a grid, and appends every tile button to m_tiles in the order
    // given.
    const auto addGrid = [&](std::initializer_list<std::pair<const char*, std::function<void()>>> entries) {
        column->addWidget(divider(content));
        auto* grid = new TileGrid(content);
        for (const auto& [text, action] : entries)
            m_tiles << grid->addTile(displayText(QString::fromUtf8(text)), action);
        column->addWidget(grid);
    };
    addGrid({
        {"Создать\r\nгруппу", [this] { openGroupDialog(GroupChangeMode::createGroup); }},
        {"Переименовать\r\nгруппу", [this] { openGroupDialog(GroupChangeMode::renameGroup); }},
        {"Сменить\r\nпарольную фразу", [this] { openGroupDialog(GroupChangeMode::changePasGroup); }},
        {"Удалить\r\nгруппу", [this] { openGroupDialog(GroupChangeMode::deleteGroup); }},
    });
    addGrid({
        {"Создать\r\nзапрос", [this] { openInviteDialog(GroupInviteMode::createRequest); }},
        {"Принять\r\nприглашение", [this] { openInviteDialog(GroupInviteMode::acceptInvite); }},
        {"Принять запрос/\r\nСоздать приглашение", [this] { openInviteDialog(GroupInviteMode::acceptRequest); }},
    });
    // The stretch keeps the list and grids at the top when the page is taller than they are.
    column->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    // Shows the group list already in the cache at construction.
    redraw();
    // With no deviceChanges object there is no reaction to a change of device.
    if (DeviceChanges* changes = m_screen.card.deviceChanges) {
        // Comes inside a dialog's operation, which goes on: the list is read again once the dialog is closed.
        connect(changes, &DeviceChanges::deviceChanged, this, [this] {
            // The cache is shown as it stands now, and the flag asks afterDialog to read the list
            // again.
            m_listOfAnotherToken = true;
            redraw();
        });
    }
}

// Clamps to the last line: with 3 groups and m_selected 5 it returns 2. An empty list gives -1.
int GroupManagementPage::selectedPosition() const {
    const QList<GroupRecord>& groups = m_screen.card.groupList;
    return groups.isEmpty() ? -1 : qMin(m_selected, groups.size() - 1);
}

void GroupManagementPage::afterDialog() {
    // The dialog's operation reached another token: what the list holds is what is left of the other token's, or
    // the change made on this one alone. Without the PIN at hand it stays until a later dialog asks for it.
    if (m_listOfAnotherToken && RereadGroupList(m_screen.card)) m_listOfAnotherToken = false;
    // Redraws after every dialog, whether or not the list was read again.
    redraw();
}

void GroupManagementPage::redraw() {
    const QList<GroupRecord>& groups = m_screen.card.groupList;
    // A deleted last line leaves the selection past the end: it moves to the line before.
    m_selected = groups.isEmpty() ? 0 : qBound(0, m_selected, groups.size() - 1);
    // The computed row is copied before the rebuild, so it is what setCurrentRow gets, whatever
    // rows the refill reports.
    const int selected = m_selected;
    m_list->clear();
    for (const GroupRecord& group : groups) {
        auto* line = new QListWidgetItem(group.groupName, m_list);
        if (group.isAdmin) line->setForeground(ThemeColor::orange);
    }
    if (!groups.isEmpty()) m_list->setCurrentRow(selected);
    // Height is the first row's hint times the count, plus the frame on both sides. For example, 5
    // rows of 36 with a 1-pixel frame give 182, and an empty list gets the minimum 56.
    const int rows = m_list->count() > 0 ? m_list->sizeHintForRow(0) * m_list->count() : 0;
    m_list->setFixedHeight(qBound(listMinHeight, rows + 2 * m_list->frameWidth(), listMaxHeight));
}

bool GroupManagementPage::groupSelected() {
    // A non-empty list always has a line selected after redraw, so emptiness is the only check.
    if (!m_screen.card.groupList.isEmpty()) return true;
    m_screen.card.ui.showMessage(SharedText::titleError, QStringLiteral("Необходимо выбрать группу"),
                                 SharedText::buttonOk);
    return false;
}

void GroupManagementPage::openGroupDialog(GroupChangeMode mode) {
    // exec runs a nested event loop. m_busy keeps a second tile action from opening another dialog
    // meanwhile.
    if (m_busy) return;
    // Creating a group needs no selection. It still passes the selected position, which
    // applyChange ignores for createGroup.
    if (mode != GroupChangeMode::createGroup && !groupSelected()) return;
    m_busy = true;
    const int position = selectedPosition();
    // The name is read from the cache before the dialog, whose change may alter the list.
    const QString name = position >= 0 ? m_screen.card.groupList.at(position).groupName : QString();
    GroupDialog dialog(m_screen.card, mode, position, name, this);
    dialog.exec();
    m_busy = false;
    // Runs whatever the dialog answered, since a device change may have happened inside it.
    afterDialog();
}

void GroupManagementPage::openInviteDialog(GroupInviteMode mode) {
    if (m_busy) return;
    // Only acceptRequest needs a group. The other modes still receive the selected name if any,
    // and acceptInvite replaces it with its own name entry.
    if (mode == GroupInviteMode::acceptRequest && !groupSelected()) return;
    m_busy = true;
    const int position = selectedPosition();
    const QString name = position >= 0 ? m_screen.card.groupList.at(position).groupName : QString();
    GroupInviteDialog dialog(m_screen.card, m_copyText, mode, name, this);
    dialog.exec();
    m_busy = false;
    afterDialog();
}
