#pragma once

#include <QString>

class QWidget;

// Beep plus a message box with the program's French captions and buttons: a modal one that
// waits for the answer, or one that holds nothing up. Texts are always shown as plain text.
class Prompts
{
public:
    enum class Kind {
        Warning,
        Error,
        Information,
        Confirmation,
        // A question whose "&Oui" takes a risk: "&Non" is the default button and Escape.
        CautiousConfirmation,
    };

    virtual ~Prompts() = default;

    // Returns true for "OK" and "&Oui", false for "&Non" or a dismissed box.
    virtual bool show(Kind kind, const QString &text) = 0;
    // Shows a box with an "OK" button and returns at once: what runs goes on, events included,
    // while the box waits for the user.
    virtual void notify(Kind kind, const QString &text) = 0;

    void warning(const QString &text) { show(Kind::Warning, text); }
    void error(const QString &text) { show(Kind::Error, text); }
    void information(const QString &text) { show(Kind::Information, text); }
    bool confirm(const QString &text) { return show(Kind::Confirmation, text); }
    bool confirmCautiously(const QString &text) { return show(Kind::CautiousConfirmation, text); }
};

class DesktopPrompts final : public Prompts
{
public:
    bool show(Kind kind, const QString &text) override;
    void notify(Kind kind, const QString &text) override;
};
