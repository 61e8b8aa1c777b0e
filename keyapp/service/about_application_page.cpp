// SPDX-License-Identifier: GPL-3.0-or-later
#include "about_application_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "base/platform_services.h"
#include "base/texts.h"
#include "widgets/app_bar.h"
#include "widgets/buttons.h"
#include "widgets/theme.h"

// The resources live in a static library: without this the linker would leave them out.
static void initServiceResources() { Q_INIT_RESOURCE(service); }

namespace {

// Heights passed to svgPixmap in showMarks, together with the widget's device pixel ratio, so the
// two marks keep these proportions on any screen.
constexpr int makerMarkHeight = 60;
constexpr int productMarkHeight = 50;
// Shown as a word-wrapped paragraph under the "Лицензия" heading. The third-party notice below is
// shown the same way under its own heading.
const QString licenceNotice = QStringLiteral(
    "© 2026 Участники проекта VIREL NX. VIREL NX — свободная программа: её можно распространять и "
    "изменять на условиях GNU General Public License версии 3 или (по вашему выбору) любой более "
    "поздней версии.");
const QString thirdPartyNotice = QStringLiteral(
    "Шрифт Montserrat распространяется по лицензии SIL Open Font License 1.1, значки Material Icons — "
    "по лицензии Apache 2.0. Приложение использует библиотеки Qt 5 (GNU LGPL 3.0), PCSC-lite, zlib, "
    "bzip2, libzip и libxlsxwriter, каждую на условиях её лицензии.");

// The documents go beside the application (see keyapp's build), where a viewer can open them.
QString documentUrl(const QString& name) {
    // The document is looked up in the doc subdirectory of the directory holding the executable
    // and turned into a file: URL. For "LICENSE" this is doc/LICENSE there. The path is built
    // once, when the link is connected, so it is fixed for the page's lifetime.
    return QUrl::fromLocalFile(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("doc/") + name))
        .toString();
}

// Starts from the label's own font, so the inherited family and size stay and only the weight
// changes.
QLabel* makeHeading(const QString& text, QWidget* parent) {
    auto* heading = new QLabel(text, parent);
    QFont font = heading->font();
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    return heading;
}

// Word wrap lets a long notice break to the page's width instead of forcing the page wider.
QLabel* makeNotice(const QString& text, QWidget* parent) {
    auto* notice = new QLabel(text, parent);
    notice->setWordWrap(true);
    return notice;
}

}  // namespace

// The order matters here: the service resources are registered before showMarks loads the
// ":/service/" images, and the widgets exist before any signal that touches them is connected.
AboutApplicationPage::AboutApplicationPage(ScreenContext screen, QWidget* parent) : QWidget(parent), m_screen(screen) {
    // Must run before showMarks, which reads the maker marks from the ":/service/" resources.
    initServiceResources();
    setObjectName(QStringLiteral("aboutApplicationPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Back pops this page off the navigator; nullptr means the bar has no menu.
    layout->addWidget(new AppBar(
        SharedText::aboutApplication, [this] { m_screen.navigator.pop(); }, nullptr, this));

    // The content sits in an inner layout, so the app bar above it stays flush with the edges
    // while the body keeps a 20-pixel margin.
    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 20, 20, 20);
    body->setSpacing(12);
    m_makerMark = new QLabel(this);
    m_makerMark->setAccessibleName(QStringLiteral("Проект VIREL NX"));
    m_productMark = new QLabel(this);
    m_productMark->setAccessibleName(SharedText::productName);
    m_version = new QLabel(QStringLiteral("Версия ") + QCoreApplication::applicationVersion(), this);
    m_version->setObjectName(QStringLiteral("versionText"));
    QPushButton* description = makeLinkButton(QStringLiteral("Описание приложения"), this);
    QPushButton* licence = makeLinkButton(QStringLiteral("Текст лицензии"), this);
    QPushButton* thirdParty = makeLinkButton(QStringLiteral("Сторонние компоненты и их лицензии"), this);

    // The casts give the initializer list one element type. The marks, the version and the
    // description link are centred; the licence links below are left-aligned.
    for (QWidget* piece : {static_cast<QWidget*>(m_makerMark), static_cast<QWidget*>(m_productMark),
                           static_cast<QWidget*>(m_version), static_cast<QWidget*>(description)})
        body->addWidget(piece, 0, Qt::AlignHCenter);
    body->addSpacing(12);
    body->addWidget(makeHeading(QStringLiteral("Лицензия"), this));
    body->addWidget(makeNotice(licenceNotice, this));
    body->addWidget(licence, 0, Qt::AlignLeft);
    body->addSpacing(12);
    body->addWidget(makeHeading(QStringLiteral("Сторонние компоненты"), this));
    body->addWidget(makeNotice(thirdPartyNotice, this));
    body->addWidget(thirdParty, 0, Qt::AlignLeft);
    body->addStretch();
    // Stretch factor 1 lets the body take all the height below the app bar.
    layout->addLayout(body, 1);
    // Draws the marks once for the current theme; the connection at the end of the constructor
    // redraws them on each theme change.
    showMarks();

    // The URL is worked out when the link is connected and captured by value, so a click only
    // hands the ready text to the platform.
    const auto opens = [this](QPushButton* link, const QString& document) {
        connect(link, &QPushButton::clicked, this,
                [this, url = documentUrl(document)] { m_screen.card.platform.openUrl(url); });
    };
    opens(description, QStringLiteral("description.html"));
    opens(licence, QStringLiteral("LICENSE"));
    opens(thirdParty, QStringLiteral("COPYING"));
    // Switching the theme swaps both marks for the variant drawn for the new background.
    connect(&Theme::notifier(), &ThemeNotifier::changed, this, &AboutApplicationPage::showMarks);
}

// Each mark has a light and a dark file, chosen by Theme::isDark. The device pixel ratio is passed
// so the SVG is rendered at the screen's real resolution.
void AboutApplicationPage::showMarks() {
    const bool dark = Theme::isDark();
    const qreal scale = devicePixelRatioF();
    m_makerMark->setPixmap(
        svgPixmap(dark ? QStringLiteral(":/service/maker-dark.svg") : QStringLiteral(":/service/maker-light.svg"),
                  makerMarkHeight, scale));
    m_productMark->setPixmap(
        svgPixmap(dark ? QStringLiteral(":/images/logo.svg") : QStringLiteral(":/images/logo-light.svg"),
                  productMarkHeight, scale));
}
