#include "root/tarvo_app.h"

#include "app/app_services.h"
#include "root/splash_screen.h"
#include "root/system_appearance.h"
#include "root/toolkit_translations.h"
#include "features/auth/login_screen.h"
#include "features/auth/pin_screen.h"
#include "features/auth/web_setup_screen.h"
#include "features/shell/home_shell.h"
#include "printing/printer_service.h"
#include "services/session_service.h"
#include "ui/alive.h"
#include "ui/laid_text_style.h"
#include "ui/modal_dialog.h"
#include "ui/print_dialog.h"
#include "ui/theme.h"
#include "ui/theme_watch.h"
#include "ui/wheel_guard.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLocale>
#include <QPropertyAnimation>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Lifecycle lifecycleOf(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return Lifecycle::resumed;
    case Qt::ApplicationInactive:
        return Lifecycle::inactive;
    case Qt::ApplicationSuspended:
        return Lifecycle::paused;
    case Qt::ApplicationHidden:
        return Lifecycle::hidden;
    }
    return Lifecycle::inactive;
}

TarvoApp::TarvoApp(AppServices &services, QWidget *parent, FirstPage first) : QWidget(parent), _services(services)
{
    ui::useLaidTextStyle();
    Services::provide(&services);
    services.printer().setChooser([](QPrinter &printer) { return ui::choosePrinter(printer); });
    setObjectName(u"tarvoApp"_s);
    QGuiApplication::setApplicationDisplayName(u"تارفو"_s);
    const QLocale arabic(QLocale::Arabic, QLocale::SaudiArabia);
    QLocale::setDefault(arabic);
    installToolkitTranslations(arabic);
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);

    applyTheme(appearance::systemBrightness(), false);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, &TarvoApp::_followSystemTheme);
#endif
    qApp->installEventFilter(this);
    new ui::WheelGuard(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { _toLifecycle(lifecycleOf(state)); });
    if (first == FirstPage::now)
        showFirstPage();
}

void TarvoApp::showFirstPage()
{
    if (_page)
        return;
    connect(&_services.session(), &SessionService::changed, this, &TarvoApp::_onSession);
    _onSession();
}

TarvoApp::~TarvoApp()
{
    qApp->removeEventFilter(this);
    // The pages reach the services while they go; they go first.
    delete _page;
}

SessionStage TarvoApp::shownStage() const
{
    return SessionStage(_stage);
}

QWidget *TarvoApp::pageFor(SessionStage stage, AppServices &services, QWidget *parent)
{
    switch (stage) {
    case SessionStage::booting:
        return new SplashScreen(parent);
    case SessionStage::signedOut:
        return new LoginScreen(services.session(), parent);
    case SessionStage::needsWebSetup:
        return new WebSetupScreen(services.session(), parent);
    case SessionStage::needsAdminPin:
        return new PinScreen(services, true, parent);
    case SessionStage::locked:
        return new PinScreen(services, false, parent);
    case SessionStage::unlocked:
        return new HomeShell(services, parent);
    }
    return new SplashScreen(parent);
}

void TarvoApp::_onSession()
{
    const SessionStage stage = _services.session().stage();
    if (int(stage) == _stage && _page)
        return;
    _stage = int(stage);
    if (QWidget *old = _page.data()) {
        // The old page and everything above it go at once: after a lock nothing stays usable behind the
        // PIN screen. Retired first, so the steps of its dialogs that end now find their screen gone.
        ui::retire(old);
        old->hide();
        ui::dismissAllDialogs();
        layout()->removeWidget(old);
        old->deleteLater();
    }
    // Made in its place: a finished page moved under the root has the application's style sheet given again
    // to every widget in it, and each scroll area among them works out its minimum size once more.
    _page = pageFor(stage, _services, this);
    layout()->addWidget(_page);
    _page->show();
}

bool TarvoApp::eventFilter(QObject *watched, QEvent *e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        // Activity for the idle lock; the event goes on to its control untouched.
        if (watched->isWidgetType())
            _services.session().touch();
        break;
    case QEvent::WindowStateChange:
        // The desktop's going away and coming back: minimising the window, and restoring it.
        if (watched == window())
            _followWindowState();
        break;
    case QEvent::Paint:
        // The first page's first frame: what the start left until then may begin once it is painted.
        if (!_firstFrame && watched == _page.data()) {
            _firstFrame = true;
            QTimer::singleShot(0, this, [this] { _services.firstFrameShown(); });
        }
        break;
    case QEvent::ThemeChange:
        if (!_themeCheckQueued) {
            _themeCheckQueued = true;
            QTimer::singleShot(0, this, [this] {
                _themeCheckQueued = false;
                _followSystemTheme();
            });
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

void TarvoApp::_followWindowState()
{
    const bool minimized = window()->isMinimized();
    if (minimized == _minimized)
        return;
    _minimized = minimized;
    _toLifecycle(minimized ? Lifecycle::hidden : Lifecycle::resumed);
}

void TarvoApp::_toLifecycle(Lifecycle state)
{
    // Restoring a minimised window tells of its coming back twice, by the window's state and by the
    // application's: the services hear of each change once.
    if (_lifecycle == state)
        return;
    _lifecycle = state;
    _services.onLifecycle(state);
}

void TarvoApp::_followSystemTheme()
{
    const Brightness b = appearance::systemBrightness();
    if (b != _brightness)
        applyTheme(b, true);
}

void TarvoApp::applyTheme(Brightness brightness, bool animate)
{
    _brightness = brightness;
    QLabel *cover = nullptr;
    if (animate && isVisible()) {
        // The old look fades out over the new one.
        cover = new QLabel(this);
        cover->setPixmap(grab());
        cover->setGeometry(rect());
        cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        cover->show();
        cover->raise();
    }
    ui::applyTheme(buildTheme(brightness, clampTextScale(appearance::systemTextScale())));
    // The root carries the theme's face itself: it is made inside the program's window, which is older than
    // any theme, and a new application font reaches widgets that already exist only through their window,
    // only once the loop runs, and under the style sheet not those inside the window at all.
    setFont(currentTheme().font);
    if (cover) {
        auto *fade = new QGraphicsOpacityEffect(cover);
        cover->setGraphicsEffect(fade);
        auto *anim = new QPropertyAnimation(fade, "opacity", cover);
        anim->setDuration(200);
        anim->setStartValue(1.0);
        anim->setEndValue(0.0);
        connect(anim, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
        anim->start();
    }
}
