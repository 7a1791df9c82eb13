/*
 * Declares the open-file chooser as an interface plus its dialog implementation, so code that
 * holds a FileChooser can be handed any other subclass in place of the dialog.
 */
#pragma once

#include <QString>

#include <optional>

class QWidget;

// The open-file dialog; empty when the user cancels.
class FileChooser
{
public:
    virtual ~FileChooser() = default;
    virtual std::optional<QString> chooseFile(
        QWidget *parent, const QString &title, const QString &filter, const QString &folder)
        = 0;
};

class DialogFileChooser final : public FileChooser
{
public:
    std::optional<QString> chooseFile(QWidget *parent, const QString &title, const QString &filter,
        const QString &folder) override;
};
