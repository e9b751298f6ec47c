#pragma once
#include "core/action_result.h"
#include "features/zatca/zatca_data.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <functional>
#include <optional>

class AppServices;
class LabeledField;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ZatcaDocCard;
namespace ui {
class BusyButton;
class Spinner;
}

// The e-invoicing page of one branch: status card, seller profile, linking and self-test, and the newest
// documents. Its typed values, B2B choice, code, environment and steps live as long as the page; a reload
// renews only what came from the server (setData).
class ZatcaBody : public QWidget {
    Q_OBJECT
public:
    using Reload = std::function<QCoro::Task<>()>;
    ZatcaBody(AppServices &services, QString branchId, ZatcaData data, Reload reload, QWidget *parent = nullptr);

    void setData(ZatcaData data);
    const ZatcaData &data() const { return _data; }

    // "" when idle; "save", "onboard", "selftest" or a document's id while that action runs.
    QString busy() const { return _busy; }
    const std::optional<QList<QJsonObject>> &steps() const { return _steps; }
    bool b2b() const { return _b2b; }
    // The invoice types of the current choice: "1100" with business invoices, else "0100".
    QString invoiceTypes() const;

    LabeledField *field(const QString &key) const { return _c.value(key); }
    LabeledField *otpField() const { return _otp; }
    QComboBox *environmentBox() const { return _environment; }
    QCheckBox *b2bBox() const { return _b2bBox; }
    QLabel *b2bNote() const { return _b2bNote; }
    ui::BusyButton *saveButton() const { return _save; }
    ui::BusyButton *linkButton() const { return _link; }
    QPushButton *selftestButton() const { return _selftest; }
    QList<ZatcaDocCard *> documents() const { return _docs; }

    QCoro::Task<> saveProfile();
    QCoro::Task<> onboard();
    QCoro::Task<> selftest();
    QCoro::Task<> resend(QJsonObject row);

    // The steps of a reply or a refusal's body: its maps under "steps".
    static QList<QJsonObject> stepsOf(const QJsonValue &body);
    // The status line of a linked branch; the certificate's date only when it reads as a time.
    static QString linkedLine(const QJsonObject &status);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QWidget *_profileCard();
    QWidget *_onboardCard();
    void _layoutFields();
    void _renderStatus();
    void _renderNotes();
    void _renderSteps();
    void _renderDocuments();
    void _renderLinkButton();
    void _updateB2bNote();
    void _setBusy(const QString &busy);
    // The server's part of each action, for ui::finishAction.
    QCoro::Task<ActionResult> _writeProfile(QJsonObject profile);
    QCoro::Task<ActionResult> _linkBranch(QJsonObject params);
    QCoro::Task<ActionResult> _runSelftest();
    QCoro::Task<ActionResult> _issue(QJsonObject params);
    void _refreshActions();

    AppServices &_services;
    QString _branchId;
    ZatcaData _data;
    Reload _reload;

    QHash<QString, LabeledField *> _c;
    bool _b2b = false;
    LabeledField *_otp = nullptr;
    QComboBox *_environment = nullptr;
    QString _busy;
    std::optional<QList<QJsonObject>> _steps;

    QVBoxLayout *_statusBox = nullptr;
    QGridLayout *_fieldsGrid = nullptr;
    int _fieldColumns = 0;
    QCheckBox *_b2bBox = nullptr;
    QLabel *_b2bNote = nullptr;
    ui::BusyButton *_save = nullptr;
    QWidget *_linkSlot = nullptr;
    ui::BusyButton *_link = nullptr;
    QPushButton *_selftest = nullptr;
    ui::Spinner *_selftestSpinner = nullptr;
    QVBoxLayout *_notesBox = nullptr;
    QVBoxLayout *_stepsBox = nullptr;
    QVBoxLayout *_docsBox = nullptr;
    QList<ZatcaDocCard *> _docs;
};
