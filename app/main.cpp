#include "app/DesktopServices.h"
#include "app/TForm1.h"
#include "platform/session/InstanceLock.h"
#include "platform/session/SessionEnd.h"
#include "platform/ui/FrenchQtTexts.h"
#include "platform/ui/MaskedPasswordEvents.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QThreadPool>
#include <QTimer>

#include <optional>

int main(int argc, char **argv)
{
    LockFileInstanceLock instanceLock;
    if (!instanceLock.tryAcquire()) {
        // A second start, as from the menu entry, opens the running one's settings window.
        QCoreApplication asking(argc, argv);
        instanceLock.askRunningInstanceForSettings();
        return 0;
    }

    QApplication app(argc, argv);
    maskPasswordEvents();
    QApplication::setApplicationName(QStringLiteral("Tarvemo"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt draws some images with the threads of its global pool (the balloon's among them); they
    // end this long after their last task, well before the idle time between checks, instead of
    // Qt's 30 s.
    QThreadPool::globalInstance()->setExpiryTimeout(5000);
    // The name of the installed menu entry: notification servers and compositors find the
    // program's name and icon through it.
    QGuiApplication::setDesktopFileName(QStringLiteral("tarvemo"));
    // Loaded with the windows that show Qt's texts, after the icon.
    std::optional<FrenchQtTexts> qtTexts;

    // Ending signals are caught from here on; they are acted on once the event loop runs.
    DesktopSessionEnd sessionEnd;
    DesktopServices services;
    Desktop desktop = services.desktop();
    SettingsStore store(desktop.settingsFile, desktop.vault, desktop.autostart, desktop.prompts);

    TForm1 form1(desktop, store);
    QObject::connect(&sessionEnd, &SessionEnd::endRequested, &form1, &TForm1::sessionEndRequested);
    QObject::connect(&sessionEnd, &SessionEnd::ending, &form1, &TForm1::sessionEnding);

    // Without its settings the program ends once it has said so. The settings window is made by
    // the event loop's first pass, so the icon reaches the tray while it loads; the popup window
    // only by a notice that needs it.
    if (!form1.installationIncomplete()) {
        QTimer::singleShot(0, &form1, [&form1, &services, &qtTexts, &instanceLock] {
            // Hand the dock request to the tray host before the long part of start-up.
            QGuiApplication::sync();
            qtTexts.emplace();
            form1.createSettingsWindow();
            QObject::connect(
                &instanceLock, &InstanceLock::settingsAsked, &form1, &TForm1::Form2Rglages1Click);
            instanceLock.listenForLaterStarts();
            // The buses are asked only now, well before the first check.
            services.notifications.start();
            services.sleep.start();
            services.network.start();
        });
        QApplication::exec();
    }
    form1.FormDestroy();
    return 0;
}
