// What "N'annoncer que les nouveaux messages" remembers of each account, across runs.
#include "app/AnnouncedMail.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds an outcome as though the server listed its messages by unique id. The count is the list
// size, and messageIdsRead marks the list as read, so even an empty list counts as a listing. For
// IMAP, uidValidity names the set of ids the list belongs to.
mail::Outcome byIds(const QByteArrayList &ids, const QByteArray &uidValidity = {})
{
    mail::Outcome outcome;
    outcome.count = static_cast<int>(ids.size());
    outcome.messageIds = ids;
    outcome.messageIdsRead = true;
    outcome.uidValidity = uidValidity;
    return outcome;
}

// Leaves messageIds unread, so AnnouncedMail can compare only the count.
mail::Outcome byCount(int count)
{
    mail::Outcome outcome;
    outcome.count = count;
    return outcome;
}

// A failed check, carrying no count and no ids.
mail::Outcome failedCheck()
{
    mail::Outcome outcome;
    outcome.failed = true;
    return outcome;
}

// Same text as Step's default mailbox, so steps that restart, or tests that call takeNew directly,
// name the same mailbox.
const QString mailbox = QStringLiteral("127.0.0.1:110 jdupont");

// One check in a sequence. `fresh` is what takeNew must return, that is, whether the outcome holds
// mail not yet announced for this account.
struct Step
{
    const char *what;
    mail::Outcome outcome;
    bool fresh;
    QString mailbox = QStringLiteral("127.0.0.1:110 jdupont");
    bool restartBefore = false; // a new run reads the file the last one wrote
};

class AnnouncedMailTest : public ::testing::Test
{
protected:
    // Plays the steps on account 1, saving after each as the check does.
    void play(const QList<Step> &steps)
    {
        // The folder is a new temporary directory, so the first instance starts with no file. The
        // "data" subfolder does not exist either, yet every save in these tests must succeed.
        auto announced = std::make_unique<AnnouncedMail>(path());
        for (const Step &step : steps) {
            // A restart builds a new instance from the file the previous step saved, so anything
            // it remembers must have gone through save().
            if (step.restartBefore)
                announced = std::make_unique<AnnouncedMail>(path());
            EXPECT_EQ(announced->takeNew(1, step.mailbox, step.outcome), step.fresh) << step.what;
            // save() returns error text on failure and nothing on success.
            EXPECT_FALSE(announced->save()) << step.what;
        }
    }

    QString path() const { return folder.filePath(QStringLiteral("data/announced")); }

    QTemporaryDir folder;
};

TEST_F(AnnouncedMailTest, Pop3ByUniqueIds)
{
    // A worked case: {b,c} followed by {c,d} keeps the count at 2, but "d" is unseen, so the
    // outcome is fresh. A failed check is never fresh and does not clear what was known, so the
    // next {c,d} is not fresh. An emptied mailbox is not fresh, and a later "f" is.
    play({
        { "first check: what waits is new", byIds({ "a", "b" }), true },
        { "nothing new", byIds({ "a", "b" }), false },
        { "again nothing new", byIds({ "a", "b" }), false },
        { "one arrived", byIds({ "a", "b", "c" }), true },
        { "one deleted elsewhere", byIds({ "b", "c" }), false },
        { "one deleted and one arrived: same count", byIds({ "c", "d" }), true },
        { "a failed check", failedCheck(), false },
        { "after the failure, nothing new", byIds({ "c", "d" }), false },
        { "restart: nothing announced twice", byIds({ "c", "d" }), false, mailbox, true },
        { "restart, then one arrived", byIds({ "c", "d", "e" }), true, mailbox, true },
        { "mailbox emptied", byIds({}), false },
        { "mail again", byIds({ "f" }), true },
    });
}

TEST_F(AnnouncedMailTest, ByCountWhenTheServerGivesNoNames)
{
    // By count, only a rise over the last count is fresh: 2 then 1 is not, and 1 then 2 is. When
    // ids first appear they are compared only by count (2 against 2, not fresh). After that the
    // ids are kept and compared.
    play({
        { "first check", byCount(2), true },
        { "same count", byCount(2), false },
        { "fewer", byCount(1), false },
        { "more again", byCount(2), true },
        { "restart", byCount(2), false, mailbox, true },
        { "names now: compared by count once", byIds({ "a", "b" }), false },
        { "then by names", byIds({ "a", "b", "c" }), true },
        { "names gone again", byCount(3), false },
    });
}

TEST_F(AnnouncedMailTest, ImapUidsBelongToTheirUidValidity)
{
    // Ids under a different uidValidity cannot be compared, so a change falls back to counts.
    // Going from 2 to 1 gives no notice, and going from 1 to 3 gives one.
    play({
        { "first check", byIds({ "4", "5" }, "100"), true },
        { "same UIDs", byIds({ "4", "5" }, "100"), false },
        { "one read elsewhere", byIds({ "5" }, "100"), false },
        { "one new", byIds({ "5", "6" }, "100"), true },
        { "mailbox rebuilt, fewer: no notice", byIds({ "1" }, "200"), false },
        { "rebuilt mailbox, nothing new", byIds({ "1" }, "200"), false },
        { "rebuilt again, larger: one notice", byIds({ "1", "2", "3" }, "300"), true },
        { "and not again", byIds({ "1", "2", "3" }, "300"), false },
        { "restart", byIds({ "1", "2", "3" }, "300"), false, mailbox, true },
    });
}

TEST_F(AnnouncedMailTest, AnotherMailboxInTheAccountStartsAfresh)
{
    // Only one mailbox is kept per account. Each change of the mailbox text, even back to an
    // earlier one, starts afresh and is fresh again.
    play({
        { "first mailbox", byIds({ "a" }), true },
        { "another server typed", byIds({ "a" }), true, QStringLiteral("127.0.0.1:995 jdupont") },
        { "and back", byIds({ "a" }), true },
    });
}

// The accounts are kept apart, and the file is private and written whole.
TEST_F(AnnouncedMailTest, AccountsApartAndTheFileIsPrivate)
{
    AnnouncedMail announced(path());
    EXPECT_TRUE(announced.takeNew(1, mailbox, byIds({ "a" })));
    EXPECT_TRUE(announced.takeNew(2, mailbox, byIds({ "a" })));
    EXPECT_FALSE(announced.takeNew(1, mailbox, byIds({ "a" })));
    ASSERT_FALSE(announced.save());
    // Masks out the owner read and write bits. Any group or other permission left over fails the
    // check.
    EXPECT_EQ(QFileInfo(path()).permissions()
            & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
        QFileDevice::Permissions());
    // A new instance reads the file back. Account 2 is remembered and account 3 has never been
    // seen.
    AnnouncedMail again(path());
    EXPECT_FALSE(again.takeNew(2, mailbox, byIds({ "a" })));
    EXPECT_TRUE(again.takeNew(3, mailbox, byIds({ "a" })));
}

// A file that cannot be written is told, and what was learnt stays for the run.
TEST_F(AnnouncedMailTest, AFileThatCannotBeWrittenIsTold)
{
    // Creates a plain file, then uses its path as a directory, so the announced file can never be
    // created.
    const QString blocker = folder.filePath(QStringLiteral("file"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    AnnouncedMail announced(blocker + QStringLiteral("/announced"));
    EXPECT_TRUE(announced.takeNew(1, mailbox, byIds({ "a" })));
    const std::optional<QString> failure = announced.save();
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->isEmpty());
    // What the first takeNew learnt is kept in memory even though save() failed.
    EXPECT_FALSE(announced.takeNew(1, mailbox, byIds({ "a" })));
    // The change is still unsaved, so this save tries again and fails again, returning error text.
    EXPECT_TRUE(announced.save()) << "the change is written again at the next save";
}

} // namespace
