// The yardstick: a Qt program that shows a tray icon and nothing else.
#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap picture(16, 16);
    picture.fill(Qt::darkBlue);
    QSystemTrayIcon icon { QIcon(picture) };
    icon.setToolTip(QStringLiteral("minimal"));
    icon.show();
    return QApplication::exec();
}
