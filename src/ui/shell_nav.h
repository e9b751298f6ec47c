#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace ui {

// The home shell's navigation as seen from inside it: open another section (only when the operator may)
// and which section is shown. Every link between sections goes through go().
class ShellNav : public QObject {
    Q_OBJECT
public:
    using Open = std::function<void(const QString &id)>;
    // Whether the current operator may open a section.
    using Allowed = std::function<bool(const QString &id)>;
    ShellNav(Allowed allowed, Open open, QObject *parent);

    QString current() const { return _current; }
    void setCurrent(const QString &id);
    bool allows(const QString &id) const { return _allowed(id); }

    // The shell of the window of `context`, or none outside one.
    static ShellNav *of(const QWidget *context);
    // Opens the section when the operator may; otherwise, or outside the shell, nothing happens.
    static void go(const QWidget *context, const QString &id);
    // The section shown; none outside the shell. Listen to currentChanged to follow it.
    static std::optional<QString> currentOf(const QWidget *context);

signals:
    void currentChanged(QString id);

private:
    Allowed _allowed;
    Open _open;
    QString _current;
};

// Whether the current operator may open the section (links to other sections show only then); false
// outside the shell.
bool canSection(const QWidget *context, const QString &id);

} // namespace ui
