#pragma once
#include <QString>

// Why an operator's action was refused, where a caller or a check tells refusals apart; `other` for the
// rest, whose text says it all.
enum class Refusal {
    other,
    wrongSecret,        // the password or PIN does not match
    lockedOut,          // too many wrong tries: signing in or unlocking is paused for a while
    unconfirmed,        // the account's e-mail is not confirmed yet
    printingOff,        // the printer is switched off in the settings
    printerUnreachable, // nothing answers at the printer's address
    printerTimeout,     // the printer took the connection but not the job
    printCancelled,     // the operator closed the print dialog
};

// What an operator's action answers: done, or refused with the Arabic text to show and why.
// `if (result)` reads "it was done".
class ActionResult {
public:
    // Done.
    ActionResult() = default;
    static ActionResult refused(QString text, Refusal kind = Refusal::other)
    {
        ActionResult r;
        r._refused = true;
        r._text = std::move(text);
        r._kind = kind;
        return r;
    }

    explicit operator bool() const { return !_refused; }
    // The text to show; empty when done.
    const QString &text() const { return _text; }
    // `other` when done.
    Refusal kind() const { return _kind; }

    bool operator==(const ActionResult &) const = default;

private:
    bool _refused = false;
    QString _text;
    Refusal _kind = Refusal::other;
};
