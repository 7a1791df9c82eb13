// Renders the popup window for a one-message notification, for the README:
//   popup_picture <output.png>
// The corners outside the window's rounded shape are left transparent.
#include "notify/TForm3.h"
#include "support/Recorders.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    FakeDesktop fake;
    Desktop desktop = fake.desktop();
    TForm3 form(desktop);
    form.showNotification(QStringLiteral("Vous avez 1 message"),
        QStringLiteral("De : Camille Roux\rPour : Maison\rSujet : Photos du week-end\r\rCliquez "
                       "sur cette bulle pour\rouvrir ThunderBird"),
        1, false);

    QImage picture(form.size(), QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setClipRegion(form.mask());
    painter.drawPixmap(0, 0, form.grab());
    painter.end();
    return picture.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
