#pragma once

#include "notify/TForm3.h"
#include "platform/notices/Taskbar.h"
#include "settings/AccountStatus.h"
#include "support/Recorders.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// The screen of the examples: 1024 x 768.
inline const QRect exampleScreen(0, 0, 1024, 768);

// A popup window with every desktop service faked and a 30-pixel taskbar at the bottom.
class PopupFixture : public ::testing::Test
{
protected:
    PopupFixture()
        : desktop(fake.desktop())
    {
        setWorkArea(QRect(0, 0, 1024, 738));
    }

    void setWorkArea(const QRect &workArea)
    {
        fake.taskbar.where = ScreenTaskbar::fromGeometry(exampleScreen, workArea);
    }

    static QString soundPath()
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/Infobulle.wav");
    }

    FakeDesktop fake;
    Desktop desktop;
    // What the last check found, for notification dispatch.
    AccountStatus status;
    // Held as the main window holds it, for notification dispatch.
    std::unique_ptr<TForm3> popup = std::make_unique<TForm3>(desktop);
    TForm3 &form = *popup;
};
