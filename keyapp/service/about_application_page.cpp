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

constexpr int makerMarkHeight = 60;
constexpr int productMarkHeight = 50;
const QString contactMail = QStringLiteral("maintainers@users.noreply.c-seed-2b009e83.example");
const QString rightsNotice = QStringLiteral(
    "© 2026 Участники проекта VIREL NX. Шрифт Montserrat распространяется по лицензии SIL Open Font License 1.1, "
    "значки Material Icons — по лицензии Apache 2.0.");

// The description goes beside the application (see keyapp's build), where a viewer can open it.
QString descriptionUrl() {
    return QUrl::fromLocalFile(
               QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("doc/description.html")))
        .toString();
}

}  // namespace

AboutApplicationPage::AboutApplicationPage(ScreenContext screen, QWidget* parent) : QWidget(parent), m_screen(screen) {
    initServiceResources();
    setObjectName(QStringLiteral("aboutApplicationPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBar(
        SharedText::aboutApplication, [this] { m_screen.navigator.pop(); }, nullptr, this));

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
    auto* contactsHeading = new QLabel(QStringLiteral("Контакты"), this);
    QFont headingFont = contactsHeading->font();
    headingFont.setWeight(QFont::DemiBold);
    contactsHeading->setFont(headingFont);
    QPushButton* mail = makeLinkButton(contactMail, this);
    auto* rights = new QLabel(rightsNotice, this);
    rights->setWordWrap(true);

    for (QWidget* piece : {static_cast<QWidget*>(m_makerMark), static_cast<QWidget*>(m_productMark),
                           static_cast<QWidget*>(m_version), static_cast<QWidget*>(description)})
        body->addWidget(piece, 0, Qt::AlignHCenter);
    body->addSpacing(12);
    body->addWidget(contactsHeading);
    body->addWidget(mail, 0, Qt::AlignLeft);
    body->addWidget(rights);
    body->addStretch();
    layout->addLayout(body, 1);
    showMarks();

    connect(description, &QPushButton::clicked, this, [this] { m_screen.card.platform.openUrl(descriptionUrl()); });
    connect(mail, &QPushButton::clicked, this,
            [this] { m_screen.card.platform.openUrl(QStringLiteral("mailto:") + contactMail); });
    connect(&Theme::notifier(), &ThemeNotifier::changed, this, &AboutApplicationPage::showMarks);
}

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
