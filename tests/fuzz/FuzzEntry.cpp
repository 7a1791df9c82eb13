#include "fuzz/FuzzEntry.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

// The settings file is read through Qt's settings classes, which expect an application object.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

namespace fuzz {

int runOrAbort(QString (*check)(QByteArrayView), const uint8_t *data, size_t size)
{
    const QString broken
        = check(QByteArrayView(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (broken.isEmpty())
        return 0;
    std::fprintf(stderr, "property broken: %s\n", qPrintable(broken));
    std::abort();
}

} // namespace fuzz
