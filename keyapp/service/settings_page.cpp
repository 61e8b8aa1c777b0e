// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_page.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>

#include "base/interaction.h"
#include "base/platform_services.h"
#include "base/texts.h"
#include "base/work_mode.h"
#include "widgets/app_bar.h"
#include "widgets/buttons.h"
#include "widgets/theme.h"

namespace {

// Square size of the three default-mode icons, larger than the toolbar's glyph size.
constexpr int modeIconSize = 32;

// The accessible name equals the visible text, so screen readers announce the same caption.
QCheckBox* makeSwitch(const QString& text, bool on, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setChecked(on);
    box->setAccessibleName(text);
    return box;
}

// A row that reads as one sentence: before, the number, after. Zero means never.
QSpinBox* addDelayRow(QVBoxLayout* form, const QString& before, const QString& after, int value, int max,
                      QWidget* parent) {
    auto* row = new QHBoxLayout;
    auto* box = new QSpinBox(parent);
    box->setRange(0, max);
    box->setValue(value);
    box->setAccessibleName(before + QStringLiteral(" … ") + after);
    box->setToolTip(QStringLiteral("0 — никогда"));
    auto* label = new QLabel(before, parent);
    label->setBuddy(box);
    row->addWidget(label);
    row->addWidget(box);
    row->addWidget(new QLabel(after, parent));
    row->addStretch();
    form->addLayout(row);
    return box;
}

}  // namespace

// m_model is built from the same settings store and application settings the page was given. Every
// widget below is filled from its values before any change handler is connected.
SettingsPage::SettingsPage(ScreenContext screen, std::function<void(const ApplSettings&)> onClosed, QWidget* parent)
    : QWidget(parent),
      m_screen(screen),
      m_onClosed(std::move(onClosed)),
      m_model(screen.settings, screen.applSettings) {
    setObjectName(QStringLiteral("settingsPage"));
    const ApplSettings& values = m_model.values();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBar(
        SharedText::settings, [this] { leave(); }, nullptr, this));

    auto* form = new QVBoxLayout;
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(16);
    m_askNullPasPhr = makeSwitch(QStringLiteral("Предупреждать о пустой парольной фразе"), values.askNullPasPhr, this);
    m_askRepeatPasPhr = makeSwitch(QStringLiteral("Повторный ввод парольной фразы"), values.askRepeatPasPhr, this);
    // The theme switch shows the theme actually applied now, not the stored flag, so it matches
    // what is on screen.
    m_darkTheme = makeSwitch(QStringLiteral("Тёмная тема"), Theme::isDark(), this);
    form->addWidget(m_askNullPasPhr);
    form->addWidget(m_askRepeatPasPhr);
    form->addWidget(m_darkTheme);
    m_lockIdleMinutes = addDelayRow(form, QStringLiteral("Блокировать через"), QStringLiteral("минут бездействия"),
                                    values.lockIdleMinutes, maxLockIdleMinutes, this);
    m_clipboardClearSeconds = addDelayRow(form, QStringLiteral("Очищать буфер обмена через"), QStringLiteral("секунд"),
                                          values.clipboardClearSeconds, maxClipboardClearSeconds, this);

    form->addWidget(new QLabel(QStringLiteral("Режим по умолчанию"), this));
    auto* modeRow = new QHBoxLayout;
    // A QButtonGroup is exclusive by default: checking one mode unchecks the other, which emits
    // toggled(false). The handler ignores that call with if (on).
    auto* modes = new QButtonGroup(this);
    const struct {
        WorkMode mode;
        char16_t glyph;
    } modeEntries[] = {
        {WorkMode::ModeDS, IconGlyph::person},
        {WorkMode::ModeTT, IconGlyph::people},
        {WorkMode::ModeGR, IconGlyph::groups},
    };
    for (const auto& entry : modeEntries) {
        QToolButton* button = makeGlyphButton(entry.glyph, workModeName(entry.mode), this);
        button->setIconSize(QSize(modeIconSize, modeIconSize));
        button->setCheckable(true);
        // The initial check is set before the toggled handler is connected, so building the page
        // stores nothing.
        button->setChecked(values.defWorkMode == entry.mode);
        modes->addButton(button);
        modeRow->addWidget(button);
        m_modeButtons.append({entry.mode, button});
        connect(button, &QToolButton::toggled, this, [this, mode = entry.mode](bool on) {
            if (on) m_model.setDefWorkMode(mode);
        });
    }
    modeRow->addStretch();
    form->addLayout(modeRow);

    auto* directoryButton = new GradientButton(QStringLiteral("Выбрать директорию по умолчанию"), this);
    m_directoryButton = directoryButton;
    m_directory = new QLabel(this);
    m_directory->setObjectName(QStringLiteral("defaultDirectory"));
    m_directory->setWordWrap(true);
    form->addWidget(directoryButton, 0, Qt::AlignHCenter);
    form->addWidget(m_directory);
    form->addStretch();
    layout->addLayout(form, 1);
    showDirectory();

    // These are connected only after every widget holds its starting value, so opening the page
    // writes nothing to the store.
    connect(m_askNullPasPhr, &QCheckBox::toggled, this, [this](bool on) { m_model.setAskNullPasPhr(on); });
    connect(m_askRepeatPasPhr, &QCheckBox::toggled, this, [this](bool on) { m_model.setAskRepeatPasPhr(on); });
    // The theme is applied to the whole application at once as well as stored, unlike the other
    // settings, which take effect only when the page is left.
    connect(m_darkTheme, &QCheckBox::toggled, this, [this](bool on) {
        Theme::apply(*qApp, on);
        m_model.setDarkTheme(on);
    });
    connect(m_lockIdleMinutes, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int minutes) { m_model.setLockIdleMinutes(minutes); });
    connect(m_clipboardClearSeconds, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int seconds) { m_model.setClipboardClearSeconds(seconds); });
    connect(directoryButton, &QPushButton::clicked, this, &SettingsPage::chooseDirectory);
}

// Linear search over the three entries; returns nullptr for a mode that has no button here.
QAbstractButton* SettingsPage::modeButton(WorkMode mode) const {
    for (const auto& [buttonMode, button] : m_modeButtons) {
        if (buttonMode == mode) return button;
    }
    return nullptr;
}

// The values go to the callback before the page is popped, so the owner gets them while the page
// still exists.
void SettingsPage::leave() {
    m_onClosed(m_model.values());
    m_screen.navigator.pop();
}

// The dialog starts at the current default directory, or at an empty path when none is set.
// Cancelling leaves the setting, the label and the snackbar untouched.
void SettingsPage::chooseDirectory() {
    const std::optional<QString> directory = m_screen.card.platform.chooseDirectory(
        QStringLiteral("Выбрать директорию по умолчанию"), m_model.values().defDirPath.value_or(QString()));
    if (!directory) return;
    m_model.setDefDirPath(*directory);
    showDirectory();
    m_screen.card.ui.showSnackBar(QStringLiteral("Директория выбрана"));
}

// Shows nothing when no default directory is set.
void SettingsPage::showDirectory() { m_directory->setText(m_model.values().defDirPath.value_or(QString())); }
