#include "imap/Client.h"
#include "mail/HeaderHolder.h"
#include "pop3/Client.h"
#include "support/AccessTokens.h"
#include "support/Dovecot.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>

// Access tokens against Dovecot's oauth2 passdb, which checks them offline as an authorization
// server's token service would: each token kind over each way to the server, with each token
// mechanism. A refused token must end the check with its reason at once, never with the reply
// time-out.

using namespace std::chrono_literals;

namespace {

const QByteArray SigningKey = "a key shared with the authorization server";

QList<QByteArray> twoMessages()
{
    QList<QByteArray> messages;
    for (const char *subject : { "First", "Second" })
        messages.append(QByteArray("From: sender@example.org\r\nSubject: ") + subject
            + "\r\nDate: Mon, 3 Jun 2024 09:00:00 +0200\r\n\r\nBody\r\n");
    return messages;
}

// Which mechanisms the server takes tokens with; the client asks for OAUTHBEARER when offered.
enum class Offer { Both, XOAuth2Only };

// One Dovecot per offer for the whole program, with POP3, IMAP and TLS on each.
std::map<Offer, std::unique_ptr<Dovecot>> servers;

Dovecot &server(Offer offer)
{
    std::unique_ptr<Dovecot> &running = servers[offer];
    if (running)
        return *running;
    Dovecot::Options options;
    options.tls = true;
    options.imap = true;
    options.tokenMechanisms = offer == Offer::Both
        ? QStringList { u"xoauth2"_qs, u"oauthbearer"_qs }
        : QStringList { u"xoauth2"_qs };
    options.tokenKey = SigningKey;
    running = std::make_unique<Dovecot>(options);
    const bool ready = running->addUser(u"anna"_qs, u"not-her-token"_qs, twoMessages())
        && running->addUser(u"bruno"_qs, u"not-his-token"_qs) && running->start();
    EXPECT_TRUE(ready) << running->error().toStdString();
    return *running;
}

// The ways to the server: implicit TLS or an upgrade, for each protocol.
enum class Way { Imaps, ImapStartTls, Pop3s, Pop3Stls };

QString addressOf(Way way, const Dovecot &dovecot)
{
    switch (way) {
    case Way::Imaps:
        return dovecot.imapsAddress();
    case Way::ImapStartTls:
        return u"imap://127.0.0.1:%1"_qs.arg(dovecot.imapPort());
    case Way::Pop3s:
        return dovecot.tlsAddress();
    case Way::Pop3Stls:
        return u"127.0.0.1:%1"_qs.arg(dovecot.port());
    }
    return {};
}

bool isImap(Way way)
{
    return way == Way::Imaps || way == Way::ImapStartTls;
}

struct TokenKind
{
    const char *name;
    TokenClaims claims;
    QByteArray key = SigningKey;
    bool accepted = false;
};

const QDateTime InAnHour = QDateTime::currentDateTimeUtc().addSecs(3600);

const TokenKind TokenKinds[] = {
    { "valid", { u"anna"_qs, Dovecot::TokenIssuer, InAnHour }, SigningKey, true },
    { "expired",
        { u"anna"_qs, Dovecot::TokenIssuer, QDateTime::currentDateTimeUtc().addSecs(-600) } },
    { "wrong_signature", { u"anna"_qs, Dovecot::TokenIssuer, InAnHour }, "another key" },
    { "other_user", { u"bruno"_qs, Dovecot::TokenIssuer, InAnHour } },
    { "wrong_issuer", { u"anna"_qs, u"https://elsewhere.test"_qs, InAnHour } },
};

struct Case
{
    Offer offer;
    Way way;
    TokenKind token;
};

std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    const char *offers[] = { "both", "xoauth2" };
    const char *ways[] = { "imaps", "imap_starttls", "pop3s", "pop3_stls" };
    return std::string(offers[static_cast<int>(info.param.offer)]) + '_'
        + ways[static_cast<int>(info.param.way)] + '_' + info.param.token.name;
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (Offer offer : { Offer::Both, Offer::XOAuth2Only })
        for (Way way : { Way::Imaps, Way::ImapStartTls, Way::Pop3s, Way::Pop3Stls })
            for (const TokenKind &token : TokenKinds)
                cases.push_back({ offer, way, token });
    return cases;
}

template <class Client>
mail::Outcome check(
    const mail::Account &account, const Dovecot &dovecot, mail::HeaderHolder &holder)
{
    Client client;
    // Longer than any answer of a server on the same machine, far shorter than the check's wait.
    client.setReplyTimeout(10s);
    QSignalSpy finished(&client, &Client::finished);
    client.check(account, holder, { false, mail::certificateFingerprint(dovecot.certificate()) });
    if (!finished.wait(20000)) {
        ADD_FAILURE() << "the check did not finish";
        return {};
    }
    return finished.front().front().value<mail::Outcome>();
}

class DovecotToken : public ::testing::TestWithParam<Case>
{
protected:
    static void TearDownTestSuite() { servers.clear(); }
};

TEST_P(DovecotToken, SignsInOrEndsWithTheTokenRefused)
{
    const Case &row = GetParam();
    Dovecot &dovecot = server(row.offer);
    mail::Account account { addressOf(row.way, dovecot), u"anna"_qs, {} };
    account.signIn = mail::SignIn::AccessToken;
    account.accessToken = signedToken(row.token.claims, row.token.key);
    mail::HeaderHolder holder;

    const mail::Outcome outcome = isImap(row.way) ? check<imap::Client>(account, dovecot, holder)
                                                  : check<pop3::Client>(account, dovecot, holder);

    EXPECT_FALSE(outcome.closingFailed) << outcome.closingError.toStdString();
    EXPECT_FALSE(outcome.passwordInClear);
    if (row.token.accepted) {
        EXPECT_FALSE(outcome.failed) << outcome.error.toStdString();
        EXPECT_EQ(outcome.count, 2);
        EXPECT_EQ(holder.subject(), u"First"_qs);
        return;
    }
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.failure, mail::Failure::TokenRefused) << outcome.error.toStdString() << "\n"
                                                            << dovecot.log().toStdString();
    EXPECT_EQ(outcome.count, 0);
}

INSTANTIATE_TEST_SUITE_P(Tokens, DovecotToken, ::testing::ValuesIn(allCases()), caseName);

} // namespace
