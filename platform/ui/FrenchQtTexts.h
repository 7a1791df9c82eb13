#pragma once

#include <QTranslator>

// Qt's own texts (the file chooser, the standard buttons) in French, like the rest of the
// interface, for as long as the object lives. The program's own texts are French already and
// do not go through translation.
class FrenchQtTexts
{
public:
    FrenchQtTexts();
    // False when Qt's French translations are not installed: Qt's texts then stay in English.
    bool loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};
