#include "notify/TrayIcon.h"

#include "platform/Desktop.h"
#include "platform/Prompts.h"
#include "platform/ScreenColour.h"
#include "platform/TrayHost.h"
#include "settings/MainWindowLink.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWindows.h"
#include "settings/SharedState.h"
#include "settings/TForm2.h"

#include <QAction>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QTimer>

Q_LOGGING_CATEGORY(lcTray, "tarvemo.tray", QtWarningMsg)

namespace {

const QString addFailed = QStringLiteral(
    "Ooops ! Impossible d'afficher l'icône de Tarvemo dans\rla zone de notification ! "
    "Merci de redémarrer le logiciel !");
const QString modifyFailed = QStringLiteral(
    "Ooops ! Impossible de modifier l'icône de Tarvemo dans\rla zone de notification ! "
    "Merci de redémarrer le logiciel !");
const QString removeFailed = QStringLiteral(
    "Ooops ! Impossible de retirer l'icône de Tarvemo dans la zone de notification.\r"
    "Vous pouvez la faire disparaître en passant votre souris dessus. Ce n'est pas\r"
    "grave, ce n'est qu'une erreur visuelle, cela ne gêne pas la fermeture du logiciel.");

constexpr int trayPollMs = 250;

QString clientTip(const QString &lineBreak, const QString &clientName)
{
    return QStringLiteral("Tarvemo pour") + lineBreak + clientName;
}

} // namespace

TrayIcon::TrayIcon(Desktop &desktop, SettingsStore &store, SharedState &state, MainWindowLink &main,
                   SettingsWindows &windows)
    : m_desktop(desktop)
    , m_store(store)
    , m_state(state)
    , m_main(main)
    , m_windows(windows)
{
}

TrayIcon::~TrayIcon() = default;

QString TrayIcon::addTip(const QString &kind, const QString &name, bool clientIconMissing)
{
    const QString lineFeed = QStringLiteral("\n");
    QString tip;
    if (kind == u"Outlook")
        tip = clientTip(lineFeed, QStringLiteral("Outlook Express"));
    else if (kind == u"ThunderBird")
        tip = clientTip(lineFeed, QStringLiteral("ThunderBird"));
    else if (kind == u"Autre")
        tip = name.isEmpty() ? QStringLiteral("Tarvemo...") : clientTip(lineFeed, name);
    else
        tip = name.isEmpty() ? QStringLiteral("Tarvemo") : name;
    if (clientIconMissing)
        tip = QStringLiteral("Tarvemo");
    return tip.left(tipLimit);
}

QString TrayIcon::modTip(int checkedClient, const QString &name, bool deactivated)
{
    const QString carriageReturn = QStringLiteral("\r");
    QString tip = QStringLiteral("Tarvemo");
    if (checkedClient == 1)
        tip = clientTip(carriageReturn, QStringLiteral("Outlook Express"));
    else if (checkedClient == 2)
        tip = clientTip(carriageReturn, QStringLiteral("ThunderBird"));
    else if (checkedClient == 3)
        tip = name.isEmpty() ? QStringLiteral("Tarvemo...") : clientTip(carriageReturn, name);
    if (deactivated)
        tip += QStringLiteral("\r(désactivé)");
    return tip.left(tipLimit);
}

QImage TrayIcon::MakeTrayIcon(const QImage &picture)
{
    QImage icon = picture.convertToFormat(QImage::Format_ARGB32)
                      .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QRgb transparent = picture.pixel(0, picture.height() - 1) & RGB_MASK;
    for (int y = 0; y < icon.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(icon.scanLine(y));
        for (int x = 0; x < icon.width(); ++x) {
            if ((line[x] & RGB_MASK) == transparent)
                line[x] = 0;
        }
    }
    return icon;
}

QImage TrayIcon::composeDeactivated(const QPixmap &normal, const QPixmap &overlay,
                                    const QColor &background)
{
    QImage canvas(17, 17, QImage::Format_ARGB32);
    canvas.fill(background.rgb());
    QPainter painter(&canvas);
    painter.drawPixmap(0, 0, normal);
    painter.drawPixmap(0, 0, overlay);
    painter.end();
    return MakeTrayIcon(canvas);
}

void TrayIcon::AddTrayIcon()
{
    const QString tip = addTip(m_store.ReadSetting(QStringLiteral("02")),
                               m_store.ReadSetting(QStringLiteral("04")), m_state.ClientIconMissing);
    qCDebug(lcTray) << "adding icon with tip" << tip;
    if (!m_desktop.tray.add(QIcon(m_main.pictures().Image1), tip))
        waitForTray();
}

// At login the notification area may start after us; the icon docks by itself once it is there.
void TrayIcon::waitForTray()
{
    m_trayWait = std::make_unique<QTimer>();
    m_trayDeadline = QDeadlineTimer(m_trayWaitMs);
    QObject::connect(m_trayWait.get(), &QTimer::timeout, m_trayWait.get(), [this] {
        if (m_desktop.tray.available()) {
            m_trayWait->stop();
        } else if (m_trayDeadline.hasExpired()) {
            m_trayWait->stop();
            m_desktop.prompts.warning(addFailed);
        }
    });
    m_trayWait->start(trayPollMs);
}

void TrayIcon::setTrayWait(int milliseconds)
{
    m_trayWaitMs = milliseconds;
    m_trayDeadline = QDeadlineTimer(milliseconds);
}

void TrayIcon::RemoveTrayIcon()
{
    if (m_removed)
        return;
    m_removed = true;
    m_trayWait.reset();
    if (!m_desktop.tray.remove())
        m_desktop.prompts.warning(removeFailed);
    else
        qCDebug(lcTray) << "icon removed";
}

int TrayIcon::checkedClient() const
{
    if (!m_windows.exists())
        return 0;
    const TForm2 &form = m_windows.Form2();
    if (form.RadioButton1->isChecked())
        return 1;
    if (form.RadioButton2->isChecked())
        return 2;
    return form.RadioButton3->isChecked() ? 3 : 0;
}

void TrayIcon::ModTray()
{
    const QString name = m_windows.exists() ? m_windows.Form2().Edit5->text() : QString();
    const QString tip = modTip(checkedClient(), name, m_main.Desactiver1().isChecked());
    if (!m_desktop.tray.modify(QIcon(m_main.pictures().Image1), tip))
        m_desktop.prompts.warning(modifyFailed);
}

void TrayIcon::Inactif()
{
    MainPictures &pictures = m_main.pictures();
    if (m_main.Desactiver1().isChecked()) {
        m_main.Desactiver1().setChecked(false);
        m_main.Timer1().start();
        pictures.Image1 = pictures.Image9;
    } else {
        m_main.Desactiver1().setChecked(true);
        m_main.Timer1().stop();
        m_main.Timer2().stop();
        const QColor behindTray = m_desktop.screenColour.underTray(m_desktop.tray.geometry());
        pictures.Image9 = pictures.Image1;
        pictures.Image1
            = QPixmap::fromImage(composeDeactivated(pictures.Image9, pictures.Image7, behindTray));
    }
    ModTray();
}

void TrayIcon::attachMenu(QMenu &menu)
{
    m_desktop.tray.setMenu(&menu);
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu] {
        QStringList captions;
        for (const QAction *action : menu.actions())
            captions << action->text();
        qCDebug(lcTray).noquote() << "menu shown:" << captions.join(QStringLiteral(" | "));
    });
}
