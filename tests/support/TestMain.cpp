/*
 * Starts each test program with HOME and the XDG folders inside a fresh temporary directory and an
 * offscreen display unless one is already chosen. It builds the QApplication before Google Test
 * reads the arguments.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Every test program gets a private home so that no test touches the user's own settings,
// autostart entry or password key.
void useTemporaryHome(const QTemporaryDir &home)
{
    const QByteArray root = home.path().toUtf8();
    const QList<QPair<const char *, QByteArray>> folders {
        { "HOME", root },
        { "XDG_CONFIG_HOME", root + "/config" },
        { "XDG_DATA_HOME", root + "/data" },
        { "XDG_CACHE_HOME", root + "/cache" },
        { "XDG_RUNTIME_DIR", root + "/runtime" },
    };
    for (const auto &[name, path] : folders) {
        QDir().mkpath(QString::fromUtf8(path));
        qputenv(name, path);
    }
    // The runtime folder is limited to its owner, as the XDG base directory rules require.
    QFile::setPermissions(QString::fromUtf8(root + "/runtime"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // With no private home the tests would reach the user's own files, so the program stops with
    // 2.
    if (!home.isValid())
        return 2;
    useTemporaryHome(home);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
