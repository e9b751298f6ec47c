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

WebSetupScreen::WebSetupScreen(SessionService &session, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *shell = new AuthShell(QString::fromUtf8("أكمل إعداد المنشأة"), QString(), this);
    outer->addWidget(shell);
    auto *text = ui::label(QString::fromUtf8("الإعداد الأول (بيانات المنشأة والفروع ورمز PIN) يتم مرة وحدة من موقع ") +
                               AuthShell::siteHost() +
                               QString::fromUtf8(" — بعدها كل شيء يشتغل من التطبيق."),
                           textRole::body, this);
    text->setObjectName(QStringLiteral("setupText"));
    text->setAlignment(Qt::AlignCenter);
    _done = new QPushButton(QString::fromUtf8("أكملت الإعداد — سجّل الدخول من جديد"), this);
    _done->setObjectName(QStringLiteral("setupDone"));
    _done->setIcon(icons::icon(icons::refresh, Qt::white, 20));
    _done->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    SessionService *s = &session;
    connect(_done, &QPushButton::clicked, this, [s] {
        background::spawn(QStringLiteral("logout"), [s] { return s->logout(); });
    });
    shell->content()->addWidget(text);
    shell->content()->addSpacing(6);
    shell->content()->addWidget(_done);
}
