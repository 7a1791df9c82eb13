/*
 * Checks that providerHint adds a hint only when a password was refused and the login's domain or
 * the server's host belongs to Microsoft's or Google's mail. Each row builds a failed
 * mail::Outcome with its failure kind, passes the login and server as QString, and compares only
 * the start of the returned hint.
 */
#include "app/AccountFailure.h"

#include <gtest/gtest.h>

// A refused password of a provider that takes no password from mail programs tells the user
// what to do instead; other refusals and other providers are left as they were.

namespace {

// One row. Its name becomes the test's suffix through the lambda at the end of the instantiation;
// login and server are UTF-8 and converted before the call.
struct HintCase
{
    const char *name;
    const char *login;
    const char *server;
    mail::Failure failure;
    const char *hintStart; // empty: no hint
};

class ProviderHint : public ::testing::TestWithParam<HintCase>
{
};

// Each expected prefix starts with the separator " ; ", so the wording after the prefix can change
// without breaking any row.
const char *const microsoft = " ; Microsoft n'accepte plus les mots de passe";
const char *const google = " ; Gmail n'accepte qu'un mot de passe d'application";
const auto refused = mail::Failure::PasswordRefused;

TEST_P(ProviderHint, FollowsTheRefusal)
{
    const HintCase &c = GetParam();
    mail::Outcome outcome;
    // Only failed and failure are set and the rest keeps its defaults, so the hint can depend only
    // on the failure kind, the login and the server.
    outcome.failed = true;
    outcome.failure = c.failure;
    const QString hint
        = providerHint(QString::fromUtf8(c.login), QString::fromUtf8(c.server), outcome);
    // The first character tells an empty expectation from a prefix; the streamed hint shows what
    // came back when a check fails.
    if (*c.hintStart == '\0')
        EXPECT_TRUE(hint.isEmpty()) << hint.toStdString();
    else
        EXPECT_TRUE(hint.startsWith(QString::fromUtf8(c.hintStart))) << hint.toStdString();
}

// Rows cover a login domain in any case, a server host alone even inside a URL with scheme and
// port, a subdomain of outlook.com, and a look-alike domain ending in hotmail.fr. A Microsoft
// login whose failure is a timeout or a refused login gets no hint.
INSTANTIATE_TEST_SUITE_P(Accounts, ProviderHint,
    ::testing::Values(
        HintCase { "hotmail_fr", "anna@hotmail.fr", "pop3.live.com", refused, microsoft },
        HintCase {
            "outlook_fr_upper_case", "Anna@Outlook.FR", "imap.exemple.fr", refused, microsoft },
        HintCase { "live_fr", "anna@live.fr", "", refused, microsoft },
        HintCase { "office365_server_plain_login", "anna", "imaps://outlook.office365.com:993",
            refused, microsoft },
        HintCase {
            "outlook_com_subdomain_server", "anna", "imap-mail.outlook.com", refused, microsoft },
        HintCase { "gmail", "anna@gmail.com", "pop.gmail.com", refused, google },
        HintCase { "gmail_server_only", "anna", "imaps://imap.gmail.com", refused, google },
        HintCase { "other_provider", "anna@exemple.fr", "pop.exemple.fr", refused, "" },
        HintCase { "look_alike_domain", "anna@nothotmail.fr", "mail.nothotmail.fr", refused, "" },
        HintCase { "hotmail_but_server_silent", "anna@hotmail.fr", "outlook.office365.com",
            mail::Failure::TimedOut, "" },
        HintCase { "hotmail_login_refused_as_such", "anna@hotmail.fr", "outlook.office365.com",
            mail::Failure::LoginRefused, "" }),
    [](const ::testing::TestParamInfo<HintCase> &row) { return std::string(row.param.name); });

} // namespace
