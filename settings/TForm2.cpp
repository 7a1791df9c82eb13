#include "settings/TForm2.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

namespace {
template<typename T>
T *named(QWidget *parent, const char *name)
{
    auto *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}
} // namespace

TForm2::TForm2(Desktop &, SettingsStore &, SharedState &, MainWindowLink &, SettingsWindows &)
{
    setObjectName(QStringLiteral("Form2"));
    PageControl1 = named<QTabWidget>(this, "PageControl1");
    Edit1 = named<QLineEdit>(this, "Edit1");
    Edit2 = named<QLineEdit>(this, "Edit2");
    Edit3 = named<QLineEdit>(this, "Edit3");
    Edit4 = named<QLineEdit>(this, "Edit4");
    Edit5 = named<QLineEdit>(this, "Edit5");
    Edit6 = named<QLineEdit>(this, "Edit6");
    Edit7 = named<QLineEdit>(this, "Edit7");
    Edit8 = named<QLineEdit>(this, "Edit8");
    Edit9 = named<QLineEdit>(this, "Edit9");
    Edit11 = named<QLineEdit>(this, "Edit11");
    Edit12 = named<QLineEdit>(this, "Edit12");
    Edit13 = named<QLineEdit>(this, "Edit13");
    Edit14 = named<QLineEdit>(this, "Edit14");
    CheckBox1 = named<QCheckBox>(this, "CheckBox1");
    CheckBox2 = named<QCheckBox>(this, "CheckBox2");
    CheckBox3 = named<QCheckBox>(this, "CheckBox3");
    CheckBox4 = named<QCheckBox>(this, "CheckBox4");
    RadioButton1 = named<QRadioButton>(this, "RadioButton1");
    RadioButton2 = named<QRadioButton>(this, "RadioButton2");
    RadioButton3 = named<QRadioButton>(this, "RadioButton3");
    TrackBar1 = named<QSlider>(this, "TrackBar1");
}

TForm2::~TForm2() = default;

void TForm2::FormCreate() { }

bool TForm2::isWatched(int account) const
{
    const QCheckBox *box = account == 1 ? CheckBox1 : account == 2 ? CheckBox2 : CheckBox3;
    return box->isChecked() && box->isEnabled();
}

bool TForm2::hasWatchedAccount() const
{
    return isWatched(1) || isWatched(2) || isWatched(3);
}
