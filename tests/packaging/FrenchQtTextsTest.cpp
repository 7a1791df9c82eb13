/*
 * Checks that loading Qt's French translations puts the program's file chooser and the standard
 * dialog buttons into French, and that without them the same chooser shows English. A timer polls
 * for the modal file dialog that the blocking chooseFile call opens. It reads the dialog's button
 * and label texts, then rejects the dialog so that the call returns. The two chooser tests share
 * that helper, while the button tests build a QDialogButtonBox directly. The French tests hold a
 * FrenchQtTexts for their whole body, and the English test holds none.
 */
#include "platform/ui/FrenchQtTexts.h"
#include "platform/ui/FileChooser.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// What the file chooser shows (UTF-8, so that failures read), taken from the dialog the program
// opens; the dialog is then cancelled. Empty when no chooser appeared.
struct ChooserTexts
{
    // Each field keeps the text as Qt returns it, with its mnemonic ampersand, as expectations
    // such as "&Ouvrir" show.
    std::string open;
    std::string cancel;
    std::string lookIn;
    std::string fileName;
    std::string fileType;
};

// Finds a label by its Qt object name. A missing label gives the marker "(no label)", so the
// failure names the problem instead of showing an empty string.
std::string labelText(const QFileDialog &dialog, const char *name)
{
    const auto *label = dialog.findChild<QLabel *>(QLatin1String(name));
    return label ? label->text().toStdString() : std::string("(no label)");
}

std::optional<ChooserTexts> textsOfTheProgramsChooser()
{
    // Stays empty unless a tick found the dialog with both its Open and Cancel buttons.
    std::optional<ChooserTexts> texts;
    // Counts the ticks that found no file dialog. At 50 ms a tick, 200 misses come to about ten
    // seconds before closeAllWindows gives up.
    int tries = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Null, or not a QFileDialog, until the chooser's dialog is the active modal widget.
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            // Never leave the test waiting on a dialog that did not come up as expected.
            if (++tries > 200)
                QApplication::closeAllWindows();
            return;
        }
        const auto *buttons = dialog->findChild<QDialogButtonBox *>();
        if (buttons && buttons->button(QDialogButtonBox::Open)
            && buttons->button(QDialogButtonBox::Cancel))
            texts = ChooserTexts { buttons->button(QDialogButtonBox::Open)->text().toStdString(),
                buttons->button(QDialogButtonBox::Cancel)->text().toStdString(),
                labelText(*dialog, "lookInLabel"), labelText(*dialog, "fileNameLabel"),
                labelText(*dialog, "fileTypeLabel") };
        // The dialog is rejected even when its buttons were not found, because that rejection is
        // what lets chooseFile return.
        dialog->reject();
    });
    // Armed before chooseFile because that call blocks, and the timer has to fire while it runs.
    poll.start(50);
    const auto chosen = DialogFileChooser().chooseFile(nullptr, QStringLiteral("Choisir un son"),
        QStringLiteral("Sons (*.wav)"), QDir::tempPath());
    // The dialog was cancelled, so no file may come back.
    EXPECT_FALSE(chosen.has_value());
    return texts;
}

TEST(FrenchQtTexts, FileChooserSpeaksFrenchWithQtsTranslations)
{
    // The translations come from the system package named in the failure message. Without them the
    // test stops instead of comparing English texts.
    const FrenchQtTexts french;
    ASSERT_TRUE(french.loaded()) << "Qt's French translations (qt6-translations-l10n) are missing";

    const auto texts = textsOfTheProgramsChooser();
    ASSERT_TRUE(texts.has_value()) << "the file chooser did not appear";
    EXPECT_EQ(texts->open, "&Ouvrir");
    EXPECT_EQ(texts->cancel, "Annuler");
    EXPECT_EQ(texts->lookIn, "Voir dans :");
    EXPECT_EQ(texts->fileName, "&Nom de fichier :");
    EXPECT_EQ(texts->fileType, "Fichiers de type :");
}

// Without the translations the same dialog is in English: the French above comes from them.
TEST(FrenchQtTexts, FileChooserIsEnglishWithoutThem)
{
    // No FrenchQtTexts exists in this test, so the expected texts are Qt's built-in English ones.
    const auto texts = textsOfTheProgramsChooser();
    ASSERT_TRUE(texts.has_value()) << "the file chooser did not appear";
    EXPECT_EQ(texts->open, "&Open");
    EXPECT_EQ(texts->cancel, "Cancel");
    EXPECT_EQ(texts->lookIn, "Look in:");
}

struct StandardButtonCase
{
    QDialogButtonBox::StandardButton button;
    const char *french;
};

class FrenchStandardButtons : public ::testing::TestWithParam<StandardButtonCase>
{
};

TEST_P(FrenchStandardButtons, ReadInFrench)
{
    const FrenchQtTexts french;
    ASSERT_TRUE(french.loaded());
    // The box is built while the French translations are loaded, and only the one button asked for
    // is checked.
    QDialogButtonBox box(GetParam().button);
    EXPECT_EQ(box.button(GetParam().button)->text().toStdString(), GetParam().french);
}

INSTANTIATE_TEST_SUITE_P(Buttons, FrenchStandardButtons,
    ::testing::Values(StandardButtonCase { QDialogButtonBox::Cancel, "Annuler" },
        StandardButtonCase { QDialogButtonBox::Yes, "&Oui" },
        StandardButtonCase { QDialogButtonBox::No, "&Non" },
        StandardButtonCase { QDialogButtonBox::Close, "Fermer" },
        StandardButtonCase { QDialogButtonBox::Save, "Enregistrer" }));

} // namespace
