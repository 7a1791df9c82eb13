// The yardstick: a Qt program that shows a tray icon and nothing else; with the argument
// "balloon", the icon also shows one balloon a second after start, as Qt draws it where there
// is no notification server.
#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap picture(16, 16);
    picture.fill(Qt::darkBlue);
    QSystemTrayIcon icon { QIcon(picture) };
    icon.setToolTip(QStringLiteral("minimal"));
    icon.show();
    if (QApplication::arguments().value(1) == u"balloon")
        QTimer::singleShot(1000, &icon, [&icon] {
            icon.showMessage(QStringLiteral("Vous avez 1 message"),
                QStringLiteral("De : bench@exemple.org\nSujet : bench"),
                QSystemTrayIcon::Information, 10000);
        });
    return QApplication::exec();
}
