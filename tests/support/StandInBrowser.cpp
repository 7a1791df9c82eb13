/*
 * Carries out the chosen Play on the sign-in address. Then get records each address that is asked
 * for or redirected to, and keeps the last reply's body as the page.
 */
#include "support/StandInBrowser.h"

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QUrlQuery>

void StandInBrowser::open(const QUrl &url)
{
    QUrlQuery query(url);
    switch (play) {
    case Play::SignIn:
        return get(url);
    case Play::ForgedAnswer: {
        // The forged visit goes to the listener named in the sign-in address's redirect_uri, with
        // a code and a state of its own.
        QUrl forged(query.queryItemValue(u"redirect_uri"_qs, QUrl::FullyDecoded));
        forged.setQuery(u"code=code-of-another&state=state-of-another"_qs);
        return get(forged);
    }
    case Play::OtherChallenge: {
        const QByteArray other
            = QCryptographicHash::hash("a verifier of another", QCryptographicHash::Sha256)
                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        query.removeAllQueryItems(u"code_challenge"_qs);
        query.addQueryItem(u"code_challenge"_qs, QString::fromLatin1(other));
        QUrl rewritten = url;
        rewritten.setQuery(query);
        return get(rewritten);
    }
    case Play::GivesUp:
        return;
    }
}

void StandInBrowser::get(const QUrl &url)
{
    visited << url;
    QNetworkReply *reply = m_network.get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::redirected, this, [this](const QUrl &to) { visited << to; });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // deleteLater keeps the reply alive until control returns to the event loop, so readAll
        // below still has its data.
        reply->deleteLater();
        page = QString::fromUtf8(reply->readAll());
        finished = true;
    });
}
