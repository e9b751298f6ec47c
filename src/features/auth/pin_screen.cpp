/*
 * Runs the lock screen around a PinPad: a completed entry starts _submit, which either takes the
 * two steps of choosing a PIN or asks the session to unlock. In setup, _first tells the steps
 * apart: empty means the first entry is awaited, set means the confirmation is. The titles are
 * derived from it, so _showTitles has to follow each change of it. The flows are coroutines, and
 * they test their alive guard after a wait before they touch the screen again.
 */
#include "features/auth/pin_screen.h"

#include "app/app_services.h"
#include "core/background.h"
#include "ui/theme.h"
#include "features/auth/auth_shell.h"
#include "features/auth/pin_pad.h"
#include "services/sales_service.h"
#include "services/session_service.h"
#include "ui/alive.h"
#include "ui/confirm.h"
#include "ui/icons.h"
#include "ui/snack.h"
#include "ui/theme_watch.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString mismatchText()
{
    return u"الرمزين غير متطابقين — أعد المحاولة"_s;
}

QString pendingText(int count)
{
    return u"فيه "_s + QString::number(count) +
           u" فاتورة ما انرفعت — افتح النظام واتصل بالإنترنت أولاً"_s;
}

QString signOutTitle()
{
    return u"تسجيل الخروج"_s;
}

QString signOutMessage()
{
    return u"تبي تطلع من حساب المنشأة على هذا الجهاز؟"_s;
}

QString signOutLabel()
{
    return u"خروج"_s;
}

} // namespace

PinScreen::PinScreen(AppServices &services, bool setup, QWidget *parent)
    : QWidget(parent), _services(services), _setup(setup)
{
    // Lets a click or Tab give the keyboard back to the screen, whose keyPressEvent feeds the pad.
    setFocusPolicy(Qt::StrongFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _shell = new AuthShell(QString(), QString(), this);
    outer->addWidget(_shell);
    _pad = new pin::PinPad(_shell->body());
    _shell->content()->addWidget(_pad);
    connect(_pad, &pin::PinPad::completed, this, [this](const QString &entry) {
        // The entry is copied into the task, since the signal's argument is gone once the slot
        // returns.
        background::spawn(u"pin"_s, this, [this, entry] { return _submit(entry); });
    });
    if (!setup) {
        _other = new QPushButton(u"حساب آخر"_s, _shell->body());
        _other->setObjectName(u"otherAccount"_s);
        _other->setProperty("variant", u"text"_s);
        // Without this a click would move the focus to the button, and typed digits would no
        // longer come to the screen first.
        _other->setFocusPolicy(Qt::NoFocus);
        ui::themed(_other, [b = _other] { b->setIcon(icons::icon(icons::logout, currentTheme().colors.primary, 20)); });
        connect(_other, &QPushButton::clicked, this,
                [this] { background::spawn(u"other account"_s, this, [this] { return otherAccountFlow(); }); });
        _shell->content()->addWidget(_other, 0, Qt::AlignHCenter);
    }
    _showTitles();
}

void PinScreen::_showTitles()
{
    if (_setup) {
        _shell->setTitle(_first ? u"أعد كتابة الرمز للتأكيد"_s : u"اختر رمز PIN للمدير"_s);
        _shell->setSubtitle(u"رمز من 4 أرقام لفتح النظام — لا تشاركه"_s);
        return;
    }
    _shell->setTitle(u"أدخل رمز PIN"_s);
    const auto &account = _services.session().account();
    _shell->setSubtitle(account ? account->name() : QString());
}

void PinScreen::showEvent(QShowEvent *e)
{
    // The focus is taken on the next turn of the event loop, after the show has been handled; with
    // the screen as context, the call is dropped if the screen is destroyed before that.
    QWidget::showEvent(e);
    // The screen holds the keyboard so digits typed anywhere reach the entry.
    QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

void PinScreen::keyPressEvent(QKeyEvent *e)
{
    if (_pad->handleKey(e))
        e->accept();
    else
        QWidget::keyPressEvent(e);
}

QCoro::Task<> PinScreen::_submit(QString entry)
{
    auto alive = ui::alive(this);
    // The first entry is only remembered, and nothing is sent yet. Typing 1234 and then 1243 drops
    // both and starts again from the first step.
    if (_setup && !_first) {
        _first = entry;
        _pad->clear();
        _showTitles();
        co_return;
    }
    if (_setup && entry != *_first) {
        _first.reset();
        _pad->fail(mismatchText());
        _showTitles();
        co_return;
    }
    _pad->setBusy(true);
    SessionService &session = _services.session();
    ActionResult result;
    if (_setup)
        result = co_await session.setAdminPin(entry);
    else
        result = co_await session.unlock(entry);
    // The screen may have been destroyed during the wait, so no member may be used before this
    // test.
    if (!alive)
        co_return;
    _pad->setBusy(false);
    // A refusal leaves _first as it is, so in setup only the confirmation has to be typed again.
    if (!result)
        _pad->fail(result.text());
}

QCoro::Task<> PinScreen::otherAccountFlow()
{
    auto alive = ui::alive(this);
    const QString title = signOutTitle();
    const QString message = signOutMessage();
    const QString label = signOutLabel();
    const bool yes = co_await confirm(this, title, message, label);
    if (!yes || !alive)
        co_return;
    // Counted after the answer, so invoices added or sent while the dialog was open are reckoned
    // with. Even one pending invoice stops the sign-out.
    const int pending = _services.sales().pendingCount();
    if (pending > 0) {
        showSnack(this, pendingText(pending), true);
        co_return;
    }
    co_await _services.session().logout();
}
