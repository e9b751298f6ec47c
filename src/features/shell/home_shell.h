#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QCoroTask>

class AppServices;
class QProgressBar;
class QStackedWidget;
struct Section;
namespace ui {
class OfflineBanner;
class RebuildGate;
class ShellNav;
}

namespace shell {
class PhoneBar;
class SideRail;
} // namespace shell

// The frame of the unlocked session: the sections the operator may open, a dark side rail on a wide window
// (titles from 1180) or a bottom bar with a "More" sheet below 720, the connectivity strip, and the
// prompts of a first unlock (branch, notifications). A section's screen is made on its first opening and
// kept alive while the shell lives.
class HomeShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int railFrom = 720;
    static constexpr int extendedFrom = 1180;
    enum class Layout { phone, compactRail, extendedRail };

    explicit HomeShell(AppServices &services, QWidget *parent = nullptr);

    QString current() const { return _current; }
    Layout layoutKind() const { return _layout; }
    // The screens made so far, in the order they were first opened.
    QStringList madeScreens() const { return _order; }
    QWidget *screen(const QString &id) const { return _screens.value(id); }
    shell::SideRail *rail() const { return _rail; }
    shell::PhoneBar *phoneBar() const { return _phoneBar; }
    ui::ShellNav *nav() const { return _nav; }
    ui::OfflineBanner *banner() const { return _banner; }
    QList<const Section *> moreGroup() const;

    // The badge counts: alerts that are not "info", and sales not yet synced.
    int alertsBadge() const;
    int ordersBadge() const;

    QCoro::Task<> showMore();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void _open(const QString &id);
    void _rebuild();
    void _applyLayout();
    void _updatePhoneBar();
    void _schedulePrompts();
    QCoro::Task<> _firstRunPrompts();
    QList<const Section *> _visible() const;
    QList<const Section *> _mainGroup() const;

    AppServices &_services;
    QString _current;
    QHash<QString, QWidget *> _screens;
    QStringList _order;
    bool _branchAsked = false;
    bool _notifyAsked = false;
    bool _promptsScheduled = false;
    Layout _layout = Layout::extendedRail;

    ui::RebuildGate *_gate;
    ui::ShellNav *_nav;
    shell::SideRail *_rail;
    shell::PhoneBar *_phoneBar;
    ui::OfflineBanner *_banner;
    QProgressBar *_progress;
    QStackedWidget *_stack;
};
