#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

// Plays the user's browser for the provider's sign-in: opens the page the program hands to the
// shell, follows the authorization server's redirect back to the program's listener and keeps
// the page the program answers with. It can also play a hostile page or a user who gives up.
class StandInBrowser : public QObject
{
public:
    enum class Play {
        SignIn, // goes where the sign-in page leads
        // Another page sends the browser to the program's listener with a code and a state of
        // its own, as a forged request would.
        ForgedAnswer,
        // The sign-in page is opened with a challenge that is not the program's, as a page that
        // rewrote the address would.
        OtherChallenge,
        GivesUp, // the user closes the page
    };

    // What the shell's openUrl does with the page.
    void open(const QUrl &url);

    Play play = Play::SignIn;
    QList<QUrl> visited; // every address asked for, redirects followed included
    QString page; // the program's answer at the end
    bool finished = false;

private:
    void get(const QUrl &url);

    QNetworkAccessManager m_network;
};
