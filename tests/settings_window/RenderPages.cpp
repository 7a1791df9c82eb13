// Draws each page of the settings window, filled with an example configuration, into
// <folder>/settings-1.png .. settings-5.png. Run on the offscreen platform.
#include "settings/AccountStatus.h"
#include "settings/Configuration.h"
#include "settings/MainPictures.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWindows.h"
#include "settings/TForm2.h"
#include "support/Recorders.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    // Sets the offscreen platform only when the caller has not chosen one. It must come before
    // QApplication, which picks the platform when it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication has taken out its own command-line options. Exit code 2 means
    // wrong usage, and 1 means a file could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    FakeDesktop fake;
    Desktop desktop = fake.desktop();
    // The store reads and writes the fake desktop's settings file, vault, autostart and prompts.
    SettingsStore store(fake.settingsFile, fake.vault, fake.autostart, fake.prompts);
    Configuration configuration;
    AccountStatus status;
    // The program's own client pictures, so the pages look as they do in use.
    const QDir artwork(QStringLiteral(TARVEMO_MAIN_ARTWORK));
    MainPictures pictures;
    pictures.Image4 = QPixmap(artwork.filePath(QStringLiteral("noclient-32.png")));
    pictures.Image5 = QPixmap(artwork.filePath(QStringLiteral("client1-32.png")));
    pictures.Image6 = QPixmap(artwork.filePath(QStringLiteral("client2-32.png")));
    SettingsWindows windows(desktop, store, configuration, status, pictures, {});
    // Written through the store before windows.create(), so that the window loads these values as
    // it would stored ones.
    const QList<QPair<QString, QString>> example {
        { "02", "ThunderBird" },
        { "05", "10" },
        { "06", "Alerte" },
        { "07", fake.makeFile("sons/arrivée.wav") },
        { "08", "Maison" },
        { "09", "jdupont" },
        { "10", "s3cret" },
        { "11", "pop.exemple.fr" },
        { "20", "verifcpt1" },
        { "12", "Travail" },
        { "13", "jean.dupont@exemple.fr" },
        { "23", "Démarrage" },
        { "NouveauxSeulement", "Oui" },
    };
    for (const auto &[name, text] : example)
        store.WriteSetting(name, text);

    TForm2 &window = windows.create();
    window.show();
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Every tab is made current in turn and the window is grabbed, so page index 0 becomes
    // settings-1.png, index 1 becomes settings-2.png, and so on.
    for (int page = 0; page < window.PageControl1->count(); ++page) {
        window.PageControl1->setCurrentIndex(page);
        const QString file = folder.filePath(QStringLiteral("settings-%1.png").arg(page + 1));
        // On the first failed save, main stops with code 1. The files already written stay.
        if (!window.grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
