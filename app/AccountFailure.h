#pragma once

#include "pop3/Client.h"

#include <QByteArray>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTime>

// Why the last check of an account failed, in a few French words for its check box's tool tip
// and the debug log, followed by what the server asked to be shown (IMAP [ALERT]), if any.
QString failureReason(const mail::Outcome &outcome);

// After a refused password: for an address or a server of a provider that takes no password
// from mail programs (Microsoft's mail) or only an app password (Google's), what the user can do
// instead, to follow the reason; else nothing.
QString providerHint(const QString &login, const QString &server, const mail::Outcome &outcome);

// What the account's check box says after a check whose password went over a plain
// connection: the check itself succeeds, but the user should know.
QString clearPasswordNote(mail::Protocol protocol);

// What an account's last check has to tell on its check box, one line each: why it failed,
// and that the password went in clear; none after a check with nothing to tell.
QStringList lastCheckNotes(const mail::Outcome &outcome);

// The tool tip of an account's check box after a check at this time with these notes.
QString lastCheckTip(QTime time, const QStringList &notes);

// The question whether to trust a certificate that the system does not trust, for a server
// ("host:port"); pinned is the SHA-256 digest trusted so far, empty when there was none.
QString trustQuestion(
    const QString &server, const QSslCertificate &certificate, const QByteArray &pinned);

// A SHA-256 digest as people compare them: pairs of upper-case hexadecimal digits and colons.
QString fingerprintText(const QByteArray &digest);
