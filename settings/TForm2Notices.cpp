// The settings window's page of notice options, apart from the pages of the original layout.
#include "settings/TForm2.h"

#include "settings/PlacedControl.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Places a check box in the page's left column, 240 wide and 17 high, at the given top, and sets
// its caption.
QCheckBox *optionBox(QWidget *page, const char *name, int top, const QString &caption)
{
    auto *box = place<QCheckBox>(page, name, { 8, top, 240, 17 });
    box->setText(caption);
    return box;
}

} // namespace

// Needs PageControl1 built first; the page is added as the last tab, and its two boxes sit 24
// apart (tops 12 and 36).
void TForm2::buildNoticePage()
{
    TabSheet5 = new QWidget;
    TabSheet5->setObjectName(QStringLiteral("TabSheet5"));
    PageControl1->addTab(TabSheet5, QStringLiteral("A&vis"));
    CheckBox5 = optionBox(
        TabSheet5, "CheckBox5", 12, QStringLiteral("&N'annoncer que les nouveaux messages"));
    setHint(CheckBox5,
        QStringLiteral("Chaque message et chaque panne ne sont annoncés qu'une fois ;\r"
                       "\"Vérifier...\" annonce toujours ce qui attend"));
    CheckBox6
        = optionBox(TabSheet5, "CheckBox6", 36, QStringLiteral("Nombre de &messages sur l'icône"));
    setHint(CheckBox6, QStringLiteral("Le nombre de messages en attente, dessiné sur l'icône"));
}

// Needs the boxes built; setChecked also emits toggled, which only writes back the same values
// once connected.
void TForm2::showNoticeOptions()
{
    CheckBox5->setChecked(m_configuration.newMailOnly);
    CheckBox6->setChecked(m_configuration.countOnIcon);
}

void TForm2::connectNoticeOptions()
{
    // The lambdas capture the referenced configuration itself, and `this` as context ends the
    // connections with the window.
    Configuration &configuration = m_configuration;
    connect(CheckBox5, &QCheckBox::toggled, this,
        [&configuration](bool on) { configuration.newMailOnly = on; });
    connect(CheckBox6, &QCheckBox::toggled, this,
        [&configuration](bool on) { configuration.countOnIcon = on; });
}
