/*
 * Maps each prompt kind to a French caption and a standard message box icon. It then builds either
 * a modal box that waits for the answer or a heap-allocated non-modal box that returns at once.
 * Both ring the bell first and show the text, after displayLines, as plain text. Confirmation
 * kinds get "&Oui" and "&Non" buttons, and the other kinds get a single "OK".
 */
#include "platform/notices/Prompts.h"

#include "platform/TextBreaks.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

QString captionOf(Prompts::Kind kind)
{
    switch (kind) {
    case Prompts::Kind::Warning:
        return QStringLiteral("Avertissement");
    case Prompts::Kind::Error:
        return QStringLiteral("Erreur");
    case Prompts::Kind::Information:
        return QStringLiteral("Information");
    case Prompts::Kind::Confirmation:
    case Prompts::Kind::CautiousConfirmation:
        return QStringLiteral("Confirmation");
    }
    // Reached only for a value outside the enumerators, since every case returns; the caption is
    // then empty.
    return {};
}

QMessageBox::Icon iconOf(Prompts::Kind kind)
{
    switch (kind) {
    case Prompts::Kind::Warning:
        return QMessageBox::Warning;
    case Prompts::Kind::Error:
        return QMessageBox::Critical;
    case Prompts::Kind::Information:
        return QMessageBox::Information;
    case Prompts::Kind::Confirmation:
    case Prompts::Kind::CautiousConfirmation:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the enumerators; the box then shows no icon.
    return QMessageBox::NoIcon;
}

} // namespace

// The box deletes itself once closed; it has no parent, so that no window holds it.
void DesktopPrompts::notify(Kind kind, const QString &text)
{
    QApplication::beep();
    auto *box = new QMessageBox(iconOf(kind), captionOf(kind), displayLines(text));
    // Without this, QMessageBox guesses the format, and a text that looks like markup would be
    // rendered instead of shown literally.
    box->setTextFormat(Qt::PlainText);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Other windows keep taking input while this box is open.
    box->setWindowModality(Qt::NonModal);
    box->show();
}

bool DesktopPrompts::show(Kind kind, const QString &text)
{
    QApplication::beep();
    QMessageBox box(iconOf(kind), captionOf(kind), displayLines(text));
    box.setTextFormat(Qt::PlainText);
    // Every kind except the two confirmations gets a single "OK" and returns true, whichever way
    // the box was closed.
    if (kind != Kind::Confirmation && kind != Kind::CautiousConfirmation) {
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.exec();
        return true;
    }
    QPushButton *yes = box.addButton(QStringLiteral("&Oui"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&Non"), QMessageBox::NoRole);
    if (kind == Kind::CautiousConfirmation) {
        // Enter and Escape both land on "&Non", so only a deliberate click or "&Oui" shortcut
        // takes the risk.
        box.setDefaultButton(no);
        box.setEscapeButton(no);
    }
    box.exec();
    // Any way of closing the box other than the "&Oui" button gives false.
    return box.clickedButton() == yes;
}
