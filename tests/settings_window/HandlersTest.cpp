// The handlers of the open settings window: account readiness, passwords, client pictures,
// file choices, the sound, the slider and the start toggle.
#include "SettingsWindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <functional>

namespace {

// Each test starts from a fully stored configuration loaded into the window, so the account pages
// already hold saved values before any handler runs; account 1 comes in with a stored password and
// account 2 with none.
class HandlersTest : public SettingsWindowFixture
{
protected:
    // storeComplete runs before load so the window reads a complete set of stored values; tests
    // that need other values call storeValues and load again themselves.
    void SetUp() override
    {
        storeComplete();
        load();
    }

    // The four fields are in the order title, login, password, server, so index 2 is always the
    // password edit; box turns watching of the account on, and showHide reveals or masks that
    // password.
    struct AccountControls
    {
        std::array<QLineEdit *, 4> fields;
        QCheckBox *box;
        QToolButton *showHide;
        QWidget *page;
    };

    // Numbers 1 and 2 pick the first two account pages; any other number, not only 3, falls to the
    // third page's controls.
    AccountControls account(int number)
    {
        TForm2 &w = form();
        switch (number) {
        case 1:
            return { { w.Edit1, w.Edit2, w.Edit3, w.Edit4 }, w.CheckBox1, w.SpeedButton4,
                w.TabSheet2 };
        case 2:
            return { { w.Edit6, w.Edit7, w.Edit8, w.Edit9 }, w.CheckBox2, w.SpeedButton5,
                w.TabSheet3 };
        default:
            return { { w.Edit11, w.Edit12, w.Edit13, w.Edit14 }, w.CheckBox3, w.SpeedButton6,
                w.TabSheet4 };
        }
    }

    void showOn(QWidget *page) { showActive(page); }
    // Timer1 and the first check are started here so a test can then show the window and see
    // whether the timers were stopped.
    void startCheckTimers()
    {
        schedule().Timer1().start();
        schedule().startFirstCheck();
    }
};

// std::next_permutation walks all 24 orders of the indexes, starting from the sorted 0,1,2,3, and
// returns false after 3,2,1,0; the fields are cleared before each order so no text carries over
// from the previous one.
TEST_F(HandlersTest, BoxIsEnabledOnceAllFourFieldsAreFilledInAnyOrder)
{
    for (int number = 1; number <= 3; ++number) {
        const AccountControls controls = account(number);
        std::array<int, 4> order { 0, 1, 2, 3 };
        do {
            for (QLineEdit *field : controls.fields)
                field->clear();
            for (int i = 0; i < 4; ++i) {
                // Checked before each fill, so steps 0 to 3 see zero to three filled fields and
                // the box must still be disabled at every one of them.
                EXPECT_FALSE(controls.box->isEnabled()) << "account " << number << " step " << i;
                controls.fields[order[i]]->setText(QStringLiteral("x"));
            }
            EXPECT_TRUE(controls.box->isEnabled()) << "account " << number;
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// The box keeps its tick while disabled, but the account counts as watched only while the box is
// both ticked and enabled; refilling the emptied field brings watching back.
TEST_F(HandlersTest, EmptyingAFieldDisablesTheBoxButKeepsItsTick)
{
    for (int number = 1; number <= 3; ++number) {
        const AccountControls controls = account(number);
        for (QLineEdit *field : controls.fields)
            field->setText(QStringLiteral("valeur"));
        controls.box->setChecked(true);
        EXPECT_TRUE(configuration().isWatched(number));
        for (QLineEdit *field : controls.fields) {
            // The text is kept so the same value goes back after the clear, returning the page to
            // four filled fields before the next field is emptied.
            const QString kept = field->text();
            field->clear();
            EXPECT_FALSE(controls.box->isEnabled());
            EXPECT_TRUE(controls.box->isChecked());
            EXPECT_FALSE(configuration().isWatched(number))
                << "a ticked but disabled box is not watched";
            field->setText(kept);
            EXPECT_TRUE(configuration().isWatched(number));
        }
    }
}

// Three spaces in each field are enough to enable the box, so the rule looks for empty text and
// does not trim it first.
TEST_F(HandlersTest, BlanksCountAsFilled)
{
    const AccountControls controls = account(2);
    for (QLineEdit *field : controls.fields)
        field->setText(QStringLiteral("   "));
    EXPECT_TRUE(controls.box->isEnabled());
}

// The same rule through real key events: the page is shown first so the keys reach visible edits,
// and a Backspace in the password field (index 2) empties it again after its single letter.
TEST_F(HandlersTest, TypingIntoTheFieldsRunsTheSameRule)
{
    const AccountControls controls = account(3);
    showOn(controls.page);
    for (QLineEdit *field : controls.fields) {
        EXPECT_FALSE(controls.box->isEnabled());
        QTest::keyClicks(field, QStringLiteral("a"));
    }
    EXPECT_TRUE(controls.box->isEnabled());
    QTest::keyClick(controls.fields[2], Qt::Key_Backspace);
    EXPECT_FALSE(controls.box->isEnabled());
}

// Account 1's loaded password cannot be revealed: the button is disabled, carries the protected
// hint, and a click on it leaves the edit in Password mode.
TEST_F(HandlersTest, StoredPasswordIsProtectedUntilTheEditIsEmptied)
{
    const AccountControls stored = account(1);
    showOn(stored.page);
    EXPECT_EQ(stored.fields[2]->text(), QStringLiteral("s3cret"));
    EXPECT_FALSE(stored.showHide->isEnabled());
    EXPECT_EQ(TForm2::hint(stored.showHide), QStringLiteral("Mot de passe protégé"));
    QTest::mouseClick(stored.showHide, Qt::LeftButton);
    EXPECT_EQ(stored.fields[2]->echoMode(), QLineEdit::Password)
        << "a disabled button reveals nothing";

    // Clearing the edit drops the protection, so the button is enabled and its hint becomes the
    // show/hide one; each click then toggles between Normal and Password.
    stored.fields[2]->clear();
    EXPECT_TRUE(stored.showHide->isEnabled());
    EXPECT_EQ(TForm2::hint(stored.showHide), QStringLiteral("Afficher/Masquer le mot de passe"));
    QTest::keyClicks(stored.fields[2], QStringLiteral("nouveau"));
    QTest::mouseClick(stored.showHide, Qt::LeftButton);
    EXPECT_EQ(stored.fields[2]->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(stored.fields[2]->displayText(), QStringLiteral("nouveau"));
    QTest::mouseClick(stored.showHide, Qt::LeftButton);
    EXPECT_EQ(stored.fields[2]->echoMode(), QLineEdit::Password);
    // "nouveau" has seven letters, hence seven stars once masked again.
    EXPECT_EQ(stored.fields[2]->displayText(), QStringLiteral("*******"));

    const AccountControls empty = account(2);
    EXPECT_TRUE(empty.showHide->isEnabled()) << "no stored password, nothing to protect";
}

// Passwords of accounts 2 and 3 are revealed, then the first page is made current; the page change
// alone must mask both.
TEST_F(HandlersTest, ChangingPageMasksEveryShownPassword)
{
    for (int number = 2; number <= 3; ++number) {
        const AccountControls controls = account(number);
        showOn(controls.page);
        controls.fields[2]->setText(QStringLiteral("clair"));
        QTest::mouseClick(controls.showHide, Qt::LeftButton);
        // ASSERT stops early when the click did not reveal the password, since the masking check
        // after the page change would then prove nothing.
        ASSERT_EQ(controls.fields[2]->echoMode(), QLineEdit::Normal);
    }
    form().PageControl1->setCurrentWidget(form().TabSheet1);
    EXPECT_EQ(form().Edit8->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form().Edit13->echoMode(), QLineEdit::Password);
}

// radio is 1-based and indexes the radios array as radio - 1; tray is compared with the main
// pictures' Image1, picture with the window's Image1.
struct ClientPress
{
    int radio; // 1 to 3
    QPixmap tray; // expected tray picture
    QPixmap picture; // expected picture of the window
};

TEST_F(HandlersTest, MousePressOnAClientChangesBothPictures)
{
    const MainPictures stock = main().pictures();
    const QList<ClientPress> cases {
        { 1, stock.Image2, stock.Image5 }, { 2, stock.Image3, stock.Image6 },
        { 3, stock.Icon, stock.Image4 }, // no program file chosen
    };
    showOn(form().TabSheet1);
    QRadioButton *radios[] = { form().RadioButton1, form().RadioButton2, form().RadioButton3 };
    for (const ClientPress &press : cases) {
        // Both pictures are set to black before each press so that a handler that changes nothing
        // fails the comparison instead of passing on the previous case's pictures.
        main().pictures().Image1 = colourPicture(Qt::black, 16);
        form().Image1->setPixmap(colourPicture(Qt::black, 32));
        QTest::mousePress(radios[press.radio - 1], Qt::LeftButton);
        // The pictures change on the press, before the button is checked.
        EXPECT_TRUE(samePicture(main().pictures().Image1, press.tray)) << press.radio;
        EXPECT_TRUE(samePicture(form().Image1->pixmap(), press.picture)) << press.radio;
        QTest::mouseRelease(radios[press.radio - 1], Qt::LeftButton);
        // The release completes the click, and only then must the button be checked.
        EXPECT_TRUE(radios[press.radio - 1]->isChecked());
    }
}

// Arrow keys, Space or a screen reader's action change the pictures as a press does, once the
// choice is made.
TEST_F(HandlersTest, ChoiceOfAClientWithoutTheMouseChangesBothPictures)
{
    const MainPictures stock = main().pictures();
    const QList<ClientPress> cases {
        { 1, stock.Image2, stock.Image5 }, { 2, stock.Image3, stock.Image6 },
        { 3, stock.Icon, stock.Image4 }, // no program file chosen
    };
    showOn(form().TabSheet1);
    QRadioButton *radios[] = { form().RadioButton1, form().RadioButton2, form().RadioButton3 };
    // Three ways to choose without the mouse: Space on the focused button, an arrow key from a
    // neighbour, and the first action of the button's accessibility interface.
    const QList<std::function<void(QRadioButton *)>> ways {
        [](QRadioButton *radio) {
            radio->setFocus();
            QTest::keyClick(radio, Qt::Key_Space);
        },
        [&radios](QRadioButton *radio) {
            // From a neighbour, with the arrow key that points at it: the first button is above
            // the second, the third right of the first.
            QRadioButton *from = radio == radios[0] ? radios[1] : radios[0];
            // The neighbour is checked and focused first so the arrow key moves the choice from it
            // to the target; the first button's neighbour is the second, any other button's is the
            // first.
            from->setChecked(true);
            from->setFocus();
            // Up from the second button reaches the first, Down from the first reaches the second,
            // Right from the first reaches the third, matching their top-left corners 45,20, 45,42
            // and 148,20 in LayoutTest.
            const Qt::Key arrow = radio == radios[0] ? Qt::Key_Up
                : radio == radios[1]                 ? Qt::Key_Down
                                                     : Qt::Key_Right;
            QTest::keyClick(from, arrow);
        },
        [](QRadioButton *radio) {
            // The action can take effect after doAction returns, so the button's check is awaited
            // for up to 2000 ms.
            QAccessibleActionInterface *actions
                = QAccessible::queryAccessibleInterface(radio)->actionInterface();
            actions->doAction(actions->actionNames().first());
            EXPECT_TRUE(QTest::qWaitFor([radio] { return radio->isChecked(); }, 2000));
        },
    };
    for (const auto &choose : ways) {
        for (const ClientPress &press : cases) {
            main().pictures().Image1 = colourPicture(Qt::black, 16);
            form().Image1->setPixmap(colourPicture(Qt::black, 32));
            choose(radios[press.radio - 1]);
            // ASSERT, because the picture checks only mean something once the choice has been
            // made; unlike the press test, the pictures are compared after the button is checked.
            ASSERT_TRUE(radios[press.radio - 1]->isChecked()) << press.radio;
            EXPECT_TRUE(samePicture(main().pictures().Image1, press.tray)) << press.radio;
            EXPECT_TRUE(samePicture(form().Image1->pixmap(), press.picture)) << press.radio;
        }
    }
}

// The third client's pictures come from its stored program file: only a file with pictures
// registered in the fake icon source yields them, and a folder, a missing path, a file without
// pictures and an empty path all fall back to the stock Icon and Image4.
TEST_F(HandlersTest, OtherClientPicturesComeFromItsProgramFileOrFallBack)
{
    const QString program = fake.makeFile(QStringLiteral("bin/courrier"));
    const QString noPictures = fake.makeFile(QStringLiteral("bin/sans-image"));
    // ProgramPictures takes the large picture first and the small one second: the 32-pixel magenta
    // goes to the window and the client's large icon, the 16-pixel yellow to Image4, the tray and
    // the small icon.
    const ProgramPictures pictures { colourPicture(Qt::magenta, 32),
        colourPicture(Qt::yellow, 16) };
    fake.programIcons.pictures.insert(program, pictures);
    showOn(form().TabSheet1);
    struct Case
    {
        QString path;
        bool found;
    };
    const QList<Case> cases { { program, true },
        { fake.path(QStringLiteral("bin")), false }, // a folder is no program
        { fake.path(QStringLiteral("bin/absent")), false }, { noPictures, false },
        { QString(), false } };
    for (const Case &c : cases) {
        // The path is stored under "03", the key this file also uses for the other program's path,
        // and then loaded, so each case reads the path as a stored value.
        storeValues({ { "03", c.path } });
        load();
        showOn(form().TabSheet1);
        QTest::mouseClick(form().RadioButton3, Qt::LeftButton);
        const MainPictures &stock = main().pictures();
        if (c.found) {
            EXPECT_TRUE(samePicture(form().Image4, pictures.small));
            EXPECT_TRUE(samePicture(stock.Image1, pictures.small));
            EXPECT_TRUE(samePicture(form().Image1->pixmap(), pictures.large));
            EXPECT_TRUE(samePicture(stock.ClientIconLarge, pictures.large));
            EXPECT_TRUE(samePicture(stock.ClientIconSmall, pictures.small));
        } else {
            EXPECT_TRUE(samePicture(stock.Image1, stock.Icon)) << c.path.toStdString();
            EXPECT_TRUE(samePicture(form().Image1->pixmap(), stock.Image4)) << c.path.toStdString();
        }
    }
}

// Paths that a shell would split or expand are taken whole.
const QStringList awkwardFolders { QStringLiteral("Mes programmes"),
    QStringLiteral("l'\"autre\" $(rm -rf ~); `x`"), QStringLiteral("Courrier électronique ☂") };

// Each awkward path returned by the chooser is kept whole: stored as the other program, passed as
// is to the icon source, its pictures shown, the third button checked and the focus put on Edit5.
TEST_F(HandlersTest, ChoosingTheOtherProgramTakesAnyPathWhole)
{
    showOn(form().TabSheet1);
    for (const QString &folder : awkwardFolders) {
        const QString program = fake.makeFile(folder + QStringLiteral("/lanceur courriel"));
        fake.programIcons.pictures.insert(
            program, { colourPicture(Qt::green, 32), colourPicture(Qt::darkGreen, 16) });
        storeValues({ { "03", fake.path(QStringLiteral("avant/ancien")) } });
        load();
        showOn(form().TabSheet1);
        // The first button is checked beforehand so that the third button's check afterwards can
        // only come from the choice.
        form().RadioButton1->setChecked(true);
        // Only one answer is queued, so the second click below finds none and counts as a cancel,
        // as its check on the stored program says.
        fake.fileChooser.answers << program;
        QTest::mouseClick(form().SpeedButton2, Qt::LeftButton);

        const FileChooserRecorder::Request request = fake.fileChooser.requests.last();
        EXPECT_EQ(request.title, QStringLiteral("Sélectionnez votre logiciel de messagerie"));
        EXPECT_EQ(request.filter, QStringLiteral("Programmes (*)"));
        // The chooser opens in the folder of the stored path, "avant/" with its trailing slash,
        // not on the file "ancien" itself.
        EXPECT_EQ(request.folder, fake.path(QStringLiteral("avant/")));
        EXPECT_EQ(configuration().otherClientProgram, program);
        EXPECT_EQ(fake.programIcons.asked.last(), program);
        EXPECT_TRUE(samePicture(main().pictures().Image1, colourPicture(Qt::darkGreen, 16)));
        EXPECT_TRUE(samePicture(form().Image1->pixmap(), colourPicture(Qt::green, 32)));
        EXPECT_TRUE(form().RadioButton3->isChecked());
        EXPECT_EQ(QApplication::focusWidget(), form().Edit5);

        // The next choice starts in the folder of this one.
        QTest::mouseClick(form().SpeedButton2, Qt::LeftButton);
        // After a choice, the next request starts in the folder of the chosen program, again with
        // a trailing slash.
        EXPECT_EQ(fake.fileChooser.requests.last().folder, fake.path(folder) + u'/');
        EXPECT_EQ(configuration().otherClientProgram, program)
            << "a cancelled choice changes nothing";
    }
}

// A null answer is a cancelled choice and keeps the sound file; the request still carries the
// title, the *.wav filter and the "sons/" folder. Each awkward path is then stored whole and a
// click on Image3 plays exactly that path.
TEST_F(HandlersTest, ChoosingAndPlayingTheSoundTakesAnyPathWhole)
{
    showOn(form().TabSheet1);
    const QString before = configuration().soundFile;
    fake.fileChooser.answers << std::nullopt;
    QTest::mouseClick(form().SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(configuration().soundFile, before);
    EXPECT_EQ(fake.fileChooser.requests.last().title,
        QStringLiteral("Choisissez un son pour l'arrivée des messages"));
    EXPECT_EQ(fake.fileChooser.requests.last().filter, QStringLiteral("Sons (*.wav)"));
    EXPECT_EQ(fake.fileChooser.requests.last().folder, fake.path(QStringLiteral("sons/")));

    for (const QString &folder : awkwardFolders) {
        const QString sound = fake.makeFile(folder + QStringLiteral("/dring dring.wav"));
        fake.fileChooser.answers << sound;
        QTest::mouseClick(form().SpeedButton1, Qt::LeftButton);
        EXPECT_EQ(configuration().soundFile, sound);
        QTest::mouseClick(form().Image3, Qt::LeftButton);
        EXPECT_EQ(fake.sound.played.last(), sound);
    }
    EXPECT_TRUE(fake.sound.playedAlongside.isEmpty()) << "the test sound cuts off the one playing";
}

// Storing an empty value under "07" leaves no sound chosen, so a click on Image3 plays nothing; a
// chosen path that does not exist is still handed to playback.
TEST_F(HandlersTest, SoundPictureClickPlaysOnlyAChosenSound)
{
    storeValues({ { "07", "" } });
    load();
    showOn(form().TabSheet1);
    QTest::mouseClick(form().Image3, Qt::LeftButton);
    EXPECT_TRUE(fake.sound.played.isEmpty());
    fake.fileChooser.answers << fake.path(QStringLiteral("absent.wav"));
    QTest::mouseClick(form().SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(form().Image3, Qt::LeftButton);
    EXPECT_EQ(fake.sound.played, QStringList { fake.path(QStringLiteral("absent.wav")) })
        << "playback itself ignores a missing file";
}

// Home, End and the out-of-range values 0 and 99 all land on the slider's ends, since QSlider
// clamps to its range of 1 to 15; the check timer's interval is read first and must stay
// unchanged.
TEST_F(HandlersTest, SliderEndsReadOneAndFifteenMinutes)
{
    showOn(form().TabSheet1);
    QSlider *slider = form().TrackBar1;
    const int interval = schedule().Timer1().interval();
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(form().Label5->text(), QStringLiteral("1 min"));
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(form().Label5->text(), QStringLiteral("15 min"));
    slider->setValue(0);
    EXPECT_EQ(form().Label5->text(), QStringLiteral("1 min"));
    slider->setValue(99);
    EXPECT_EQ(form().Label5->text(), QStringLiteral("15 min"));
    EXPECT_EQ(schedule().Timer1().interval(), interval) << "moving the slider changes no timer";
}

// Each press flips startWithSession, swaps the icon between Image6 (on) and Image5 (off) and
// changes the hint, whose \r marks its line breaks; Bdr turns true on the first press and stays
// true after the second. The stored configuration must start with starting off, hence the ASSERT.
TEST_F(HandlersTest, StartTogglePressedTwiceRestoresGlyphAndPictureButKeepsBdr)
{
    showOn(form().TabSheet1);
    TForm2 &w = form();
    ASSERT_FALSE(configuration().startWithSession);
    QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
    EXPECT_TRUE(configuration().startWithSession);
    EXPECT_TRUE(w.Bdr);
    EXPECT_TRUE(samePicture(w.SpeedButton3->icon().pixmap(16, 16), w.Image6));
    EXPECT_EQ(TForm2::hint(w.SpeedButton3),
        QStringLiteral(
            "Tarvemo sera lancé au \rdémarrage de l'ordinateur\r(pour l'utilisateur actuel)"));
    QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
    EXPECT_FALSE(configuration().startWithSession);
    EXPECT_TRUE(w.Bdr);
    EXPECT_TRUE(samePicture(w.SpeedButton3->icon().pixmap(16, 16), w.Image5));
    EXPECT_EQ(TForm2::hint(w.SpeedButton3),
        QStringLiteral("Tarvemo ne sera pas lancé \rau démarrage de l'ordinateur"));
}

// Showing the window stops both check timers and centres its frame on the available area of its
// screen.
TEST_F(HandlersTest, ShowingTheWindowStopsBothCheckTimers)
{
    startCheckTimers();
    form().show();
    EXPECT_FALSE(schedule().Timer1().isActive());
    EXPECT_FALSE(schedule().Timer2().isActive());
    form().hide();
    // The timers are restarted after hiding so that the second show proves the stop happens on
    // every show and not only on the first.
    startCheckTimers();
    form().show();
    EXPECT_FALSE(schedule().Timer1().isActive()) << "every show stops them";
    EXPECT_FALSE(schedule().Timer2().isActive());
    EXPECT_EQ(form().frameGeometry().center(), form().screen()->availableGeometry().center())
        << "shown in the middle of the screen";
}

// An edit writes straight into the live configuration: account 2's server reads the new text at
// once, while the settings file has seen no write.
TEST_F(HandlersTest, EditsAreTheLiveConfigurationBeforeAnySave)
{
    form().Edit9->setText(QStringLiteral("pop.ailleurs.fr"));
    EXPECT_EQ(configuration().account(2).server, QStringLiteral("pop.ailleurs.fr"));
    EXPECT_TRUE(fake.settingsFile.writes.isEmpty());
}

// The mail check reads each account field from the edit of that designer name, typed or saved.
TEST_F(HandlersTest, EachAccountFieldIsReadFromItsOwnEdit)
{
    using Settings = Configuration::Account;
    // Each row ties an edit's object name to an account number and a pointer to a member of
    // Configuration::Account, so one table checks all twelve fields through
    // configuration().account(n).*field.
    struct Field
    {
        const char *edit;
        int account;
        QString Settings::*field;
    };
    const Field fields[] = {
        { "Edit1", 1, &Settings::title },
        { "Edit2", 1, &Settings::login },
        { "Edit3", 1, &Settings::password },
        { "Edit4", 1, &Settings::server },
        { "Edit6", 2, &Settings::title },
        { "Edit7", 2, &Settings::login },
        { "Edit8", 2, &Settings::password },
        { "Edit9", 2, &Settings::server },
        { "Edit11", 3, &Settings::title },
        { "Edit12", 3, &Settings::login },
        { "Edit13", 3, &Settings::password },
        { "Edit14", 3, &Settings::server },
    };
    // Every edit gets a text of its own first, so a field read from a neighbour shows.
    for (const Field &f : fields) {
        // Edits are looked up by object name, so a renamed edit fails here with its name instead
        // of crashing below.
        auto *edit = form().findChild<QLineEdit *>(QLatin1String(f.edit));
        ASSERT_NE(edit, nullptr) << f.edit;
        edit->setText(QLatin1String(f.edit) + QStringLiteral(" typed"));
    }
    for (const Field &f : fields)
        EXPECT_EQ(configuration().account(f.account).*f.field,
            QLatin1String(f.edit) + QStringLiteral(" typed"))
            << f.edit;
    EXPECT_TRUE(fake.settingsFile.writes.isEmpty());
}

// Checking each client button by name must set mailClient to the matching value at once, without
// any save.
TEST_F(HandlersTest, ClientChoiceIsReadFromTheRadioButtons)
{
    const std::pair<const char *, Configuration::MailClient> choices[] = {
        { "RadioButton1", Configuration::MailClient::OutlookExpress },
        { "RadioButton2", Configuration::MailClient::ThunderBird },
        { "RadioButton3", Configuration::MailClient::Other },
    };
    for (const auto &[button, choice] : choices) {
        auto *radio = form().findChild<QRadioButton *>(QLatin1String(button));
        ASSERT_NE(radio, nullptr) << button;
        radio->setChecked(true);
        EXPECT_EQ(configuration().mailClient, choice) << button;
    }
}

} // namespace
