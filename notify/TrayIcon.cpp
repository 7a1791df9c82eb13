/*
 * Shows the program in the notification area through the desktop's tray host, warning the user
 * whenever the host refuses an add, change or removal. Tips come from the mail client settings.
 * The 16 px pictures held in MainPictures are swapped for sharp artwork at every tray size.
 * Deactivating keeps the normal picture in Image9 and composes the no-entry overlay over it on the
 * colour behind the tray, and activating puts Image9 back into Image1. ModTray recomputes the
 * account badges and keeps them, so showAccountStatus can skip updates that change nothing.
 */
#include "notify/TrayIcon.h"

#include "platform/Desktop.h"
#include "platform/notices/Prompts.h"
#include "platform/tray/ScreenColour.h"
#include "platform/tray/TrayHost.h"
#include "platform/tray/TrayIconSizes.h"
#include "platform/ui/Artwork.h"
#include "settings/Configuration.h"
#include "settings/MainPictures.h"
#include "settings/SettingsStore.h"

#include <QAction>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QTimer>

// Debug lines about the icon stay off unless this category is enabled; only warnings show by
// default.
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

// With the default wait of 5000 ms this gives about 20 checks before the warning.
constexpr int trayPollMs = 250;

QString clientTip(const QString &lineBreak, const QString &clientName)
{
    return QStringLiteral("Tarvemo pour") + lineBreak + clientName;
}

// Copies of a picture share its cache key until one of them is painted on.
bool samePicture(const QPixmap &a, const QPixmap &b)
{
    // A null picture matches nothing, not even another null one, so an unset MainPictures field
    // never selects artwork.
    return !a.isNull() && a.cacheKey() == b.cacheKey();
}

} // namespace

TrayIcon::TrayIcon(Desktop &desktop, SettingsStore &store, const Configuration &configuration,
    const AccountStatus &status, MainPictures &pictures)
    : m_desktop(desktop)
    , m_store(store)
    , m_configuration(configuration)
    , m_status(status)
    , m_pictures(pictures)
{ }

TrayIcon::~TrayIcon() = default;

QString TrayIcon::addTip(const QString &kind, const QString &name, bool clientIconMissing)
{
    // Adding uses "\n" and modTip uses "\r"; the tray host turns both into "\n" before Qt sees the
    // tip.
    const QString lineFeed = QStringLiteral("\n");
    QString tip;
    // For example, "Autre" with an empty name gives "Tarvemo...", and an unknown kind gives the
    // name itself, or "Tarvemo" when the name is empty.
    if (kind == u"Outlook")
        tip = clientTip(lineFeed, QStringLiteral("Outlook Express"));
    else if (kind == u"ThunderBird")
        tip = clientTip(lineFeed, QStringLiteral("ThunderBird"));
    else if (kind == u"Autre")
        tip = name.isEmpty() ? QStringLiteral("Tarvemo...") : clientTip(lineFeed, name);
    else
        tip = name.isEmpty() ? QStringLiteral("Tarvemo") : name;
    // A missing client icon overrides every kind.
    if (clientIconMissing)
        tip = QStringLiteral("Tarvemo");
    // QString::left counts UTF-16 units, so at most 127 of them reach the host.
    return tip.left(tipLimit);
}

QString TrayIcon::modTip(int checkedClient, const QString &name, bool deactivated)
{
    const QString carriageReturn = QStringLiteral("\r");
    QString tip = QStringLiteral("Tarvemo");
    // Values 1, 2 and 3 pick the two named clients and the other one; any other value leaves plain
    // "Tarvemo".
    if (checkedClient == 1)
        tip = clientTip(carriageReturn, QStringLiteral("Outlook Express"));
    else if (checkedClient == 2)
        tip = clientTip(carriageReturn, QStringLiteral("ThunderBird"));
    else if (checkedClient == 3)
        tip = name.isEmpty() ? QStringLiteral("Tarvemo...") : clientTip(carriageReturn, name);
    // This line is added before the cut, so a long client name can push it past the 127 units.
    if (deactivated)
        tip += QStringLiteral("\r(désactivé)");
    return tip.left(tipLimit);
}

QImage TrayIcon::MakeTrayIcon(const QImage &picture)
{
    // Fast scaling copies pixels without blending, so the key colour below still matches exactly;
    // smoothing would mix it with its neighbours.
    QImage icon = picture.convertToFormat(QImage::Format_ARGB32)
                      .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // The key is read from the source picture's bottom-left pixel, and alpha is masked off so that
    // only RGB is compared.
    const QRgb transparent = picture.pixel(0, picture.height() - 1) & RGB_MASK;
    for (int y = 0; y < icon.height(); ++y) {
        // Format_ARGB32 stores one QRgb per pixel, so a scan line can be walked as an array of
        // them.
        auto *line = reinterpret_cast<QRgb *>(icon.scanLine(y));
        for (int x = 0; x < icon.width(); ++x) {
            // Every pixel of the key colour becomes fully transparent, wherever it lies in the
            // image and not only at the border.
            if ((line[x] & RGB_MASK) == transparent)
                line[x] = 0;
        }
    }
    return icon;
}

QImage TrayIcon::composeDeactivated(
    const QPixmap &normal, const QPixmap &overlay, const QColor &background)
{
    // When the pictures are 16 x 16 and drawn at the origin, the extra row and column keep the
    // background. The bottom-left key pixel is then that colour, so MakeTrayIcon clears every
    // pixel of it and scales the result to 16.
    QImage canvas(17, 17, QImage::Format_ARGB32);
    canvas.fill(background.rgb());
    QPainter painter(&canvas);
    painter.drawPixmap(0, 0, normal);
    painter.drawPixmap(0, 0, overlay);
    painter.end();
    return MakeTrayIcon(canvas);
}

QIcon TrayIcon::deactivatedSizes(const QPixmap &small, const QIcon &normal, const QIcon &overlay)
{
    // The small composed picture is used as it is; the loop skips its width.
    QIcon sizes(small);
    for (const int size : trayIconSizes) {
        const QSize square(size, size);
        const QPixmap picture = normal.pixmap(square, 1.0);
        const QPixmap sign = overlay.pixmap(square, 1.0);
        // pixmap() may return a smaller picture than the size asked for, so a size is only
        // composed when both icons have it exactly.
        if (size == small.width() || picture.size() != square || sign.size() != square)
            continue;
        QPixmap composed(square);
        composed.fill(Qt::transparent);
        QPainter painter(&composed);
        painter.drawPixmap(0, 0, picture);
        painter.drawPixmap(0, 0, sign);
        painter.end();
        sizes.addPixmap(composed);
    }
    return sizes;
}

// Loaded when first shown, so a start-up never decodes pictures its tray does not show.
QIcon TrayIcon::artworkSizes(const QString &name, const QPixmap &small)
{
    // Artwork is cached by name for the object's life, so each set is decoded once.
    auto found = m_artwork.find(name);
    if (found != m_artwork.end())
        return *found;
    const QIcon sizes = ownArtworkSizes(
        small, QStringLiteral(":/main/") + name + QStringLiteral("-%1.png"), trayIconSizes);
    return *m_artwork.insert(name, sizes);
}

// The pictures hold 16 x 16 images, as the notification area of old did; the tray gets the
// artwork each was taken from at all its sizes, so that no tray scales a 16 px picture up.
QIcon TrayIcon::sharpIcon(const QPixmap &picture)
{
    const MainPictures &pictures = m_pictures;
    // Only the very pixmaps held in MainPictures match. A copy that was painted on gets a new
    // cache key and falls through to the plain 16 px picture.
    if (samePicture(picture, pictures.Icon))
        return artworkSizes(QStringLiteral("tarvemo"), picture);
    if (samePicture(picture, pictures.Image2))
        return artworkSizes(QStringLiteral("client1"), picture);
    if (samePicture(picture, pictures.Image3))
        return artworkSizes(QStringLiteral("client2"), picture);
    // The client's own icon replaces its small picture only when a large one was found.
    if (samePicture(picture, pictures.ClientIconSmall) && !pictures.ClientIcon.isNull())
        return pictures.ClientIcon;
    if (samePicture(picture, m_deactivated))
        return m_deactivatedSizes;
    return QIcon(picture);
}

void TrayIcon::AddTrayIcon(bool clientIconMissing)
{
    const QString tip = addTip(m_store.ReadSetting(SettingsKeys::MailClient),
        m_store.ReadSetting(SettingsKeys::OtherClientName), clientIconMissing);
    qCDebug(lcTray) << "adding icon with tip" << tip;
    // add is not called again when it fails; the poll only watches for the tray to appear, and
    // warns if it does not.
    if (!m_desktop.tray.add(sharpIcon(m_pictures.Image1), tip))
        waitForTray();
}

// At login the notification area may start after us; the icon docks by itself once it is there.
void TrayIcon::waitForTray()
{
    // A second call replaces the timer, which destroys the earlier one along with its connection.
    m_trayWait = std::make_unique<QTimer>();
    m_trayDeadline = QDeadlineTimer(m_trayWaitMs);
    QObject::connect(m_trayWait.get(), &QTimer::timeout, m_trayWait.get(), [this] {
        // The first poll comes after trayPollMs, so a tray present by then stops the wait without
        // any warning.
        if (m_desktop.tray.available()) {
            m_trayWait->stop();
        } else if (m_trayDeadline.hasExpired()) {
            m_trayWait->stop();
            // The timer stops before the warning, so the warning is raised at most once.
            m_desktop.prompts.warning(addFailed);
        }
    });
    m_trayWait->start(trayPollMs);
}

void TrayIcon::setTrayWait(int milliseconds)
{
    m_trayWaitMs = milliseconds;
    // The running deadline restarts as well, so a wait already in progress counts the new length
    // from now.
    m_trayDeadline = QDeadlineTimer(milliseconds);
}

void TrayIcon::RemoveTrayIcon()
{
    // Later calls do nothing, and showAccountStatus stops updating too; ModTray does not check
    // this flag.
    if (m_removed)
        return;
    m_removed = true;
    // The wait timer goes first, so it cannot warn about the tray after the icon is gone.
    m_trayWait.reset();
    if (!m_desktop.tray.remove())
        m_desktop.prompts.warning(removeFailed);
    else
        qCDebug(lcTray) << "icon removed";
}

void TrayIcon::ModTray(bool deactivated)
{
    m_shownDeactivated = deactivated;
    // The badges kept here are the baseline that showAccountStatus compares against.
    m_badges = TrayBadges::of(m_status, m_configuration);
    // Failure lines go after the client tip and the whole text is cut to 127 again, so failure
    // lines are the first to be cut.
    const QString tip = m_badges.tip(modTip(static_cast<int>(m_configuration.mailClient),
                                         m_configuration.otherClientName, deactivated),
        tipLimit);
    // The badges are recorded even when the host refuses, so showAccountStatus will not retry the
    // same state.
    if (!m_desktop.tray.modify(m_badges.icon(sharpIcon(m_pictures.Image1)), tip))
        m_desktop.prompts.warning(modifyFailed);
}

// Checks end every few minutes, and each account's end tells: the tray is only told of a change.
void TrayIcon::showAccountStatus()
{
    // The defaulted == compares the failure lines and the count, so a redraw happens only when one
    // of them differs.
    if (m_removed || TrayBadges::of(m_status, m_configuration) == m_badges)
        return;
    ModTray(m_shownDeactivated);
}

void TrayIcon::showActivation(bool deactivated)
{
    MainPictures &pictures = m_pictures;
    // Deactivating must save Image1 into Image9 before composeDeactivatedPicture, which reads
    // Image9 and overwrites Image1.
    if (!deactivated) {
        pictures.Image1 = pictures.Image9;
    } else {
        pictures.Image9 = pictures.Image1;
        composeDeactivatedPicture();
    }
    ModTray(deactivated);
}

void TrayIcon::redrawDeactivated()
{
    // The picture is recomposed from the kept Image9 on the colour sampled now.
    composeDeactivatedPicture();
    ModTray(true);
}

void TrayIcon::composeDeactivatedPicture()
{
    MainPictures &pictures = m_pictures;
    const QColor behindTray = m_desktop.screenColour.underTray(m_desktop.tray.geometry());
    pictures.Image1
        = QPixmap::fromImage(composeDeactivated(pictures.Image9, pictures.Image7, behindTray));
    // A copy is kept so that sharpIcon recognises the composed picture by its cache key.
    m_deactivated = pictures.Image1;
    // sharpIcon(Image9) supplies the normal artwork sizes and "noentry" supplies the overlay
    // sizes.
    m_deactivatedSizes = deactivatedSizes(m_deactivated, sharpIcon(pictures.Image9),
        artworkSizes(QStringLiteral("noentry"), pictures.Image7));
}

void TrayIcon::attachMenu(QMenu &menu)
{
    m_desktop.tray.setMenu(&menu);
    // The menu is the context object, so the connection ends when the menu is destroyed and the
    // captured reference is never left dangling.
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu] {
        QStringList captions;
        for (const QAction *action : menu.actions())
            captions << action->text();
        qCDebug(lcTray).noquote() << "menu shown:" << captions.join(QStringLiteral(" | "));
    });
}
