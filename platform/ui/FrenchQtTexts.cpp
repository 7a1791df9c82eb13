#include "platform/ui/FrenchQtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>

FrenchQtTexts::FrenchQtTexts()
{
    // One file named in full: no search over locale name variants at start-up.
    m_loaded = m_translator.load(QStringLiteral("qtbase_fr.qm"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(&m_translator);
}
