/*
 * Returns the absolute path of the first regular file called name, looking in the executable's
 * folder before the installed share folder.
 */
#include "platform/files/DataFiles.h"

#include <QCoreApplication>
#include <QFileInfo>

QString findDataFile(const QString &name)
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    for (const QString &folder :
        { programFolder, programFolder + QStringLiteral("/../share/tarvemo") }) {
        const QFileInfo file(folder + u'/' + name);
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return {};
}
