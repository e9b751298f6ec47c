/*
 * Builds a static page with an explanation and one button, whose click starts the session's logout
 * in the background. The page keeps no state and does not wait for the outcome.
 */
#include "features/auth/web_setup_screen.h"

#include "core/background.h"
#include "ui/theme.h"
#include "features/auth/auth_shell.h"
#include "services/session_service.h"
#include "ui/icons.h"
#include "ui/text.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

WebSetupScreen::WebSetupScreen(SessionService &session, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *shell = new AuthShell(u"أكمل إعداد المنشأة"_s, QString(), this);
    outer->addWidget(shell);
    auto *text = ui::label(u"الإعداد الأول (بيانات المنشأة والفروع ورمز PIN) يتم مرة وحدة من موقع "_s +
                               AuthShell::siteHost() +
                               u" — بعدها كل شيء يشتغل من التطبيق."_s,
                           textRole::body, shell->body());
    text->setObjectName(u"setupText"_s);
    text->setAlignment(Qt::AlignCenter);
    _done = new QPushButton(u"أكملت الإعداد — سجّل الدخول من جديد"_s, shell->body());
    _done->setObjectName(u"setupDone"_s);
    _done->setIcon(icons::icon(icons::refresh, currentTheme().colors.onPrimary, 20));
    _done->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The click handler and the task hold only this pointer and nothing of the page, so the logout
    // does not depend on the page still being there when it ends. The session itself has to
    // outlive both.
    SessionService *s = &session;
    connect(_done, &QPushButton::clicked, this, [s] {
        background::spawn(u"logout"_s, [s] { return s->logout(); });
    });
    shell->content()->addWidget(text);
    shell->content()->addSpacing(6);
    shell->content()->addWidget(_done);
}
