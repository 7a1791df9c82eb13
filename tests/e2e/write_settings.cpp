// Writes settings values the way the program stores them, for the end-to-end tests:
//   write_settings 02=Autre 03=/path/to/program 05=5 ...
#include "platform/files/PasswordVault.h"
#include "platform/files/SettingsFile.h"
#include "platform/notices/Prompts.h"
#include "platform/programs/Autostart.h"
#include "settings/SettingsStore.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// Every message goes to stderr and marks the run as failed; any question is answered no.
class StderrPrompts final : public Prompts
{
public:
    bool show(Kind, const QString &text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        failed = true;
        return false;
    }
    // Notices go through show() too, so they also make the exit code 1.
    void notify(Kind kind, const QString &text) override { show(kind, text); }
    bool failed = false;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    IniSettingsFile file;
    SodiumVault vault;
    XdgAutostart autostart;
    StderrPrompts prompts;
    SettingsStore store(file, vault, autostart, prompts);
    for (const QString &argument : QCoreApplication::arguments().mid(1)) {
        // The argument is split at the first equals sign, so a value may hold more: "03=/a=b"
        // writes "/a=b" under "03".
        const qsizetype equals = argument.indexOf(u'=');
        // An argument without an equals sign exits with code 2; settings written before it stay
        // written.
        if (equals < 0)
            return 2;
        store.WriteSetting(argument.left(equals), argument.mid(equals + 1));
    }
    return prompts.failed ? 1 : 0;
}
