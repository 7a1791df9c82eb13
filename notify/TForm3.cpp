#include "notify/TForm3.h"

#include "platform/TextBreaks.h"
#include "settings/SharedState.h"

#include <QLabel>

TForm3::TForm3(Desktop &desktop, SharedState &state)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_desktop(desktop)
    , m_state(state)
{
    setObjectName(QStringLiteral("Form3"));
    Label1 = new QLabel(QStringLiteral("Vous n'avez rien reçu"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label2 = new QLabel(QStringLiteral("Aucun email n'est disponible"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
}

TForm3::~TForm3() = default;

void TForm3::showNotification(const QString &title, const QString &text)
{
    close();
    Label1->setText(displayLines(title));
    Label2->setText(displayLines(text));
    show();
}

void TForm3::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TForm3::FormShow()
{
    m_state.NewMailTotal = 0;
}
