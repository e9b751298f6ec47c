#pragma once
#include "ui/modal_dialog.h"

#include <QList>
#include <QString>

class SessionService;
struct Section;

namespace shell {

// The narrow shell's "More" sheet: the account and operator with a lock button, then a grid of three
// columns of the remaining sections. Choosing one closes it Accepted with chosen() set.
class MoreSheet : public ui::ModalDialog {
    Q_OBJECT
public:
    MoreSheet(QWidget *context, const QList<const Section *> &sections, const QString &accountName,
              const QString &operatorName, SessionService &session);

    QString chosen() const { return _chosen; }

private:
    QString _chosen;
};

} // namespace shell
