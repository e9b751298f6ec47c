#pragma once
#include "ui/theme.h"

#include <QPointer>
#include <QWidget>

class AppServices;
enum class Lifecycle;
enum class SessionStage;

// The toolkit's application state as the services' lifecycle: active is resumed, suspended is paused.
Lifecycle lifecycleOf(Qt::ApplicationState state);

// The root of the whole interface: the theme, the language and direction (Arabic, right to left), the one
// page of the session's stage, activity for the idle lock from every key and pointer press, and the
// application's lifecycle for AppServices: the toolkit's application state, and the window minimised
// (hidden) and restored (resumed), since a desktop application minimised is only "inactive".
class TarvoApp : public QWidget {
    Q_OBJECT
public:
    // Whether the session's page is made with the root, or left to showFirstPage.
    enum class FirstPage { now, later };

    explicit TarvoApp(AppServices &services, QWidget *parent = nullptr, FirstPage first = FirstPage::now);
    ~TarvoApp() override;

    // Makes the session's page, and from then on a new one for each stage, when it was left for later: a
    // start makes the root (its language and theme) while the program's faces register, and the page, which
    // may lay out text as it is made, once they are in.
    void showFirstPage();

    AppServices &services() const { return _services; }
    QWidget *page() const { return _page; }
    SessionStage shownStage() const;

    // The page for a stage: splash, sign-in, first setup, PIN setup, PIN unlock or the home shell.
    static QWidget *pageFor(SessionStage stage, AppServices &services, QWidget *parent = nullptr);
    // Applies the theme of a brightness to the whole application, cross-fading over 200 ms when animated.
    void applyTheme(Brightness brightness, bool animate);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void _onSession();
    void _followWindowState();
    void _toLifecycle(Lifecycle state);
    void _followSystemTheme();

    AppServices &_services;
    QPointer<QWidget> _page;
    int _stage = -1;
    bool _themeCheckQueued = false;
    bool _minimized = false;
    bool _firstFrame = false;
    std::optional<Lifecycle> _lifecycle;
    std::optional<Brightness> _brightness;
};
