#pragma once

#include "mailcheck/MailCheckRig.h"
#include "support/Dovecot.h"
#include "support/WaitUntil.h"

#include "mail/Connection.h"

#include <gtest/gtest.h>

#include <string>

// What the checks of accounts that sign in with a token share: the ways to Dovecot a token takes,
// and a check by hand of account 1.

// IMAP and POP3, each over TLS, as tokens go.
struct TokenWay
{
    const char *name;
    QString (*address)(const Dovecot &dovecot);
};

inline auto tokenWays()
{
    return ::testing::Values(
        TokenWay { "imaps", [](const Dovecot &dovecot) { return dovecot.imapsAddress(); } },
        TokenWay { "pop3s", [](const Dovecot &dovecot) { return dovecot.tlsAddress(); } });
}

inline std::string tokenWayName(const ::testing::TestParamInfo<TokenWay> &row)
{
    return row.param.name;
}

// A Dovecot with IMAP, POP3 and TLS that takes tokens signed with this key (XOAUTH2 and
// OAUTHBEARER).
inline Dovecot::Options tokenServerOptions(const QByteArray &signingKey)
{
    Dovecot::Options options;
    options.tls = true;
    options.imap = true;
    options.tokenMechanisms = { QStringLiteral("xoauth2"), QStringLiteral("oauthbearer") };
    options.tokenKey = signingKey;
    return options;
}

class TokenAccountRig : public MailCheckRig
{
protected:
    // The certificate of its TLS listeners, trusted as the user would.
    void trustServer(const Dovecot &server)
    {
        for (const quint16 port : { server.imapTlsPort(), server.tlsPort() })
            known.pin(QStringLiteral("localhost:%1").arg(port),
                mail::certificateFingerprint(server.certificate()));
    }

    // A check by hand, to its end; what it left of account 1.
    AccountStatus::LastCheck runCheck()
    {
        bool completed = false;
        EXPECT_TRUE(check.start(CheckOrigin::ByHand, [&](bool) { completed = true; }));
        EXPECT_TRUE(waitUntil([&] { return completed; }, 3000)) << "the check did not end";
        return status.lastCheck(1);
    }
};
