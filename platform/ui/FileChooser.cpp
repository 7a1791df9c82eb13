/*
 * Opens Qt's open-file dialog and turns its empty result on cancel into an empty optional.
 */
#include "platform/ui/FileChooser.h"

#include <QFileDialog>

std::optional<QString> DialogFileChooser::chooseFile(
    QWidget *parent, const QString &title, const QString &filter, const QString &folder)
{
    const QString chosen = QFileDialog::getOpenFileName(parent, title, folder, filter);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}
