/*
 * Signs the user in with an email and a password inside the AuthShell card. The button and the
 * Enter key start login(), the eye switches the password's visibility, and each records its
 * outcome in _busy, _error or _showPassword. _showState() is the one place that writes these three
 * to the widgets, so whoever changes one must call it afterwards. A successful login only empties
 * the password here; this class opens no other screen.
 */
#include "features/auth/login_screen.h"

#include "core/background.h"
#include "ui/theme.h"
#include "features/auth/auth_shell.h"
#include "services/session_service.h"
#include "ui/alive.h"
#include "ui/busy_button.h"
#include "ui/icons.h"
#include "ui/labeled_field.h"
#include "ui/text.h"
#include "ui/theme_watch.h"

#include <QAction>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
QString missingText()
{
    return u"اكتب البريد وكلمة المرور"_s;
}
} // namespace

LoginScreen::LoginScreen(SessionService &session, QWidget *parent) : QWidget(parent), _session(session)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _shell = new AuthShell(u"أهلاً بعودتك"_s, u"سجّل دخولك لحساب منشأتك"_s, this);
    outer->addWidget(_shell);

    QWidget *card = _shell->body();
    _email = new LabeledField({.label = u"البريد الإلكتروني"_s,
                               .keyboard = LabeledField::Keyboard::email,
                               .ltr = true,
                               .icon = icons::atSign},
                              card);
    _email->setObjectName(u"email"_s);
    _password = new LabeledField({.label = u"كلمة المرور"_s,
                                  .keyboard = LabeledField::Keyboard::password,
                                  .ltr = true,
                                  .obscure = true,
                                  .onSubmitted = [this](const QString &) {
                                      background::spawn(u"login"_s, this, [this] { return login(); });
                                  },
                                  .icon = icons::lockOutline},
                                 card);
    _password->setObjectName(u"password"_s);
    // Enter in the email field moves on to the password; Enter in the password field submits.
    connect(_email->edit(), &QLineEdit::returnPressed, this, [this] { _password->edit()->setFocus(); });
    // Added without an icon, since icon and tooltip depend on _showPassword and are set in
    // _showState().
    _eye = _password->addEndAction(QIcon());
    _eye->setObjectName(u"eye"_s);
    connect(_eye, &QAction::triggered, this, &LoginScreen::toggleShowPassword);

    _errorBox = new QWidget(card);
    // The name is also the selector in the style sheet below, which limits the red background to
    // this box and keeps it off the label inside. Renaming one without the other loses the colour.
    _errorBox->setObjectName(u"loginError"_s);
    _errorBox->setAttribute(Qt::WA_StyledBackground);
    _errorBox->setStyleSheet(u"#loginError { background-color: rgba(192, 57, 43, 26); border-radius: 12px; }"_s);
    auto *errorRow = new QVBoxLayout(_errorBox);
    errorRow->setContentsMargins(12, 10, 12, 10);
    _errorText = new QLabel(_errorBox);
    _errorText->setProperty("errorText", true);
    _errorText->setWordWrap(true);
    errorRow->addWidget(_errorText);

    _submit = new ui::BusyButton({.label = u"دخول"_s,
                              .onPressed = [this] { background::spawn(u"login"_s, this, [this] { return login(); }); },
                              .icon = icons::login,
                              .expand = true},
                             card);
    _submit->setObjectName(u"loginButton"_s);

    const QString host = AuthShell::siteHost();
    auto *noAccount = ui::label(u"ما عندك حساب؟ أنشئ حساب منشأتك من موقع "_s + host, textRole::bodySmall, card);
    auto *forgot = ui::label(u"نسيت كلمة المرور؟ استعدها من الموقع."_s, textRole::bodySmall, card);
    for (QLabel *l : {noAccount, forgot}) {
        l->setAlignment(Qt::AlignCenter);
        ui::setMuted(l);
    }

    QVBoxLayout *c = _shell->content();
    c->addWidget(_email);
    c->addWidget(_password);
    c->addWidget(_errorBox);
    c->addSpacing(4);
    c->addWidget(_submit);
    c->addSpacing(4);
    c->addWidget(noAccount);
    c->addWidget(forgot);
    // Comes after all the widgets are made, because _showState() touches the password field, the
    // eye, the error box and the button. It is tied to the theme as the eye's icon is drawn in a
    // theme colour.
    ui::themed(this, [this] { _showState(); });
    _email->edit()->setFocus();
}

void LoginScreen::toggleShowPassword()
{
    _showPassword = !_showPassword;
    _showState();
}

void LoginScreen::_showState()
{
    _password->edit()->setEchoMode(_showPassword ? QLineEdit::Normal : QLineEdit::Password);
    // A crossed eye while the password shows, an open one while it is hidden.
    _eye->setIcon(icons::icon(_showPassword ? icons::eyeOff : icons::eye, currentTheme().colors.muted, 20));
    _eye->setToolTip(_showPassword ? u"إخفاء"_s : u"إظهار"_s);
    // No error hides the whole box, so it leaves no empty red strip between the password and the
    // button.
    _errorBox->setVisible(_error.has_value());
    _errorText->setText(_error.value_or(QString()));
    _submit->setBusy(_busy);
}

QCoro::Task<> LoginScreen::login()
{
    // Both Enter and the button lead here, so a second start while one is running is dropped.
    if (_busy)
        co_return;
    const QString email = _email->text();
    const QString password = _password->text();
    // An email of spaces alone counts as missing, whereas a password of spaces is accepted, since
    // spaces can be part of one. This path ends before _busy is set, so the form stays usable.
    if (email.trimmed().isEmpty() || password.isEmpty()) {
        _error = missingText();
        _showState();
        co_return;
    }
    _busy = true;
    _error.reset();
    // Shown before the wait starts, so the button turns busy and the previous error disappears
    // while the session service works.
    _showState();
    auto alive = ui::alive(this);
    const ActionResult signedIn = co_await _session.login(email, password);
    // The screen may be gone by the time the answer comes. `alive` is a local of the coroutine and
    // can still be read; the members cannot.
    if (!alive)
        co_return;
    _busy = false;
    // A failed result leaves its text as the error and keeps the typed password for another try; a
    // successful one clears both.
    _error = signedIn ? std::nullopt : std::optional<QString>(signedIn.text());
    if (signedIn)
        _password->setText(QString());
    _showState();
}
