// What the screen-reader bus is told: text changes of masked fields, and controls the program
// exposes in its own terms.
#include "platform/ui/ExposedControls.h"
#include "platform/ui/MaskedPasswordEvents.h"

#include <QAccessible>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What passed the mask: each text event's kind, removed text and inserted text.
struct TextEvent
{
    // The kind of the recorded event. Only the three text kinds are ever stored.
    QAccessible::Event type;
    QString removed;
    QString inserted;
    // The defaulted comparison covers all three fields, so whole events can be compared in
    // EXPECT_EQ.
    bool operator==(const TextEvent &) const = default;
};

// Shared sink of recordTextEvent. Each test clears it before sending.
QList<TextEvent> delivered;

// Casts each event by its type to read the removed and inserted text. Any other kind is dropped,
// so delivered holds text events alone.
void recordTextEvent(QAccessibleEvent *event)
{
    switch (event->type()) {
    case QAccessible::TextInserted:
        delivered.append({ event->type(), {},
            static_cast<QAccessibleTextInsertEvent *>(event)->textInserted() });
        break;
    case QAccessible::TextRemoved:
        delivered.append(
            { event->type(), static_cast<QAccessibleTextRemoveEvent *>(event)->textRemoved(), {} });
        break;
    case QAccessible::TextUpdated: {
        const auto *update = static_cast<QAccessibleTextUpdateEvent *>(event);
        delivered.append({ event->type(), update->textRemoved(), update->textInserted() });
        break;
    }
    default:
        break;
    }
}

// The recorder stands where the bus would, behind the mask.
class MaskedPasswords : public ::testing::Test
{
protected:
    // delivered is a file-wide list, so it is emptied before each test.
    void SetUp() override { delivered.clear(); }
    PasswordEventMask mask { recordTextEvent };
};

// Each event carries a known length: three characters inserted, two removed, or an update from
// three characters to three. "né€" is three characters even though it takes more bytes in UTF-8.
// So a masked field should give exactly that many stars.
void send(const PasswordEventMask &mask, QLineEdit &field, QAccessible::Event type)
{
    if (type == QAccessible::TextInserted) {
        QAccessibleTextInsertEvent event(&field, 0, QStringLiteral("xyz"));
        mask.handle(&event);
    } else if (type == QAccessible::TextRemoved) {
        QAccessibleTextRemoveEvent event(&field, 0, QStringLiteral("xy"));
        mask.handle(&event);
    } else {
        QAccessibleTextUpdateEvent event(&field, 0, QStringLiteral("old"), QStringLiteral("né€"));
        mask.handle(&event);
    }
}

TEST_F(MaskedPasswords, MaskedFieldsSendOneStarPerCharacterAndOthersTheirText)
{
    struct Case
    {
        QLineEdit::EchoMode mode;
        QAccessible::Event type;
        TextEvent expected;
    };
    // Password, PasswordEchoOnEdit and NoEcho are all expected to be masked. Only Normal passes
    // its text unchanged.
    const QList<Case> cases {
        { QLineEdit::Password, QAccessible::TextInserted,
            { QAccessible::TextInserted, {}, QStringLiteral("***") } },
        { QLineEdit::Password, QAccessible::TextRemoved,
            { QAccessible::TextRemoved, QStringLiteral("**"), {} } },
        { QLineEdit::Password, QAccessible::TextUpdated,
            { QAccessible::TextUpdated, QStringLiteral("***"), QStringLiteral("***") } },
        { QLineEdit::PasswordEchoOnEdit, QAccessible::TextInserted,
            { QAccessible::TextInserted, {}, QStringLiteral("***") } },
        { QLineEdit::NoEcho, QAccessible::TextInserted,
            { QAccessible::TextInserted, {}, QStringLiteral("***") } },
        // Shown in clear on purpose: the bus may read what the screen shows.
        { QLineEdit::Normal, QAccessible::TextInserted,
            { QAccessible::TextInserted, {}, QStringLiteral("xyz") } },
        { QLineEdit::Normal, QAccessible::TextUpdated,
            { QAccessible::TextUpdated, QStringLiteral("old"), QStringLiteral("né€") } },
    };
    for (const Case &test : cases) {
        delivered.clear();
        // A fresh field for each case, so no echo mode carries over from the case before.
        QLineEdit field;
        field.setEchoMode(test.mode);
        send(mask, field, test.type);
        // Exactly one event must come through: the mask neither drops nor duplicates events.
        ASSERT_EQ(delivered.size(), 1) << test.mode << " " << test.type;
        EXPECT_EQ(delivered.first(), test.expected) << test.mode << " " << test.type;
    }
}

TEST_F(MaskedPasswords, OtherEventsOfAMaskedFieldPassAsTheyAre)
{
    QLineEdit field;
    field.setEchoMode(QLineEdit::Password);
    QList<QAccessible::Event> passed;
    // A separate mask with a capturing callback is needed, because recordTextEvent keeps text
    // events only and would hide caret and focus events.
    const PasswordEventMask counting(
        [&passed](QAccessibleEvent *event) { passed << event->type(); });
    // Caret moves and focus carry no text. They are expected to reach the callback unchanged and
    // in the order sent.
    QAccessibleTextCursorEvent caret(&field, 3);
    counting.handle(&caret);
    QAccessibleEvent focus(&field, QAccessible::Focus);
    counting.handle(&focus);
    EXPECT_EQ(
        passed, (QList<QAccessible::Event> { QAccessible::TextCaretMoved, QAccessible::Focus }));
}

// After expose, the interface Qt hands out reports the role, checked state and press action given
// here. The accessible name and the on-screen place still come from the widget.
TEST(ExposedControls, RoleStateActionsAndPlaceAreTheExposedOnes)
{
    auto window = std::make_unique<QWidget>();
    window->setGeometry(120, 80, 200, 100);
    auto *button = new QToolButton(window.get());
    button->setGeometry(10, 20, 23, 22);
    button->setAccessibleName(QStringLiteral("Interrupteur"));
    bool on = false;
    int pressed = 0;
    // Described by Qt before it is exposed, as happens once a name is set.
    ASSERT_NE(QAccessible::queryAccessibleInterface(button), nullptr);
    // The brace list gives the role, the actions as name, description and handler, and a callback
    // that reads the checked state.
    expose(button,
        { QAccessible::CheckBox,
            { { QAccessibleActionInterface::pressAction(), QStringLiteral("Basculer"),
                [&pressed] { ++pressed; } } },
            [&on] { return on; }, {} });
    window->show();
    QAccessibleInterface *exposed = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(exposed, nullptr);
    EXPECT_EQ(exposed->role(), QAccessible::CheckBox);
    EXPECT_EQ(exposed->text(QAccessible::Name), QStringLiteral("Interrupteur"));
    EXPECT_TRUE(exposed->state().checkable);
    EXPECT_FALSE(exposed->state().checked);
    // Changing on without telling Qt is enough, because the state is read through the callback on
    // each query.
    on = true;
    EXPECT_TRUE(exposed->state().checked);
    // rect is in screen coordinates: the window's top-left plus the button's offset. For example,
    // (120, 80) + (10, 20) = (130, 100) if the window stays where it was set, with a size of 23 by
    // 22.
    EXPECT_EQ(exposed->rect(), QRect(window->geometry().topLeft() + QPoint(10, 20), QSize(23, 22)));
    QAccessibleActionInterface *actions = exposed->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_EQ(actions->localizedActionDescription(QAccessibleActionInterface::pressAction()),
        QStringLiteral("Basculer"));
    // doAction runs the handler registered for the press action, and pressed counts its calls.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pressed, 1);
}

} // namespace
