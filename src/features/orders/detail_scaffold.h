#pragma once
// The frame of an invoice's detail sheet, shared by this device's sales and the server's invoices: a
// bottom sheet at 0.75 of the window's height that its handle drags up to 0.95, its content scrolling
// inside. Head (number and status chip), date and payment, the business buyer, the lines, the totals,
// the notes and the actions.
#include "ui/icons.h"
#include "ui/modal_dialog.h"

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <optional>
#include <utility>

class QPushButton;
class QScrollArea;
class QVBoxLayout;
struct ReceiptDoc;

// The note of a business buyer's invoice that the authority has not cleared yet.
QString awaitingClearanceNote();
// Said in place of the return while a company invoice awaits clearance: its credit note would reach the
// authority before the invoice.
QString returnAfterClearanceNote();

class DetailScaffold : public ui::ModalDialog {
    Q_OBJECT
public:
    struct Totals {
        double discount = 0;
        double subtotal = 0; // before VAT
        double total = 0;
        double vat = 0;
    };
    struct Note {
        QString text;
        QColor color;
    };
    struct Fields {
        QString number;
        QDateTime issuedAt;
        std::optional<QString> status;
        QList<QJsonObject> items; // read by name, quantity (else qty), total (else price)
        Totals totals;
        std::optional<QString> paymentMethod;
        QList<QWidget *> actions; // taken over by the sheet
        QList<Note> notes;
        std::optional<QJsonObject> buyer; // name, vat_number, cr_number
    };

    static constexpr double openHeight = 0.75;
    static constexpr double maxHeight = 0.95;

    explicit DetailScaffold(QWidget *context);

    // Lays the sheet out anew for these fields (the buttons of the last fields are dropped).
    void setFields(Fields fields);

    // An action button of the sheet: filled, or outlined for the secondary ones.
    static QPushButton *actionButton(const QString &name, const QString &text, icons::Glyph glyph, bool filled);
    // The item row texts as shown: name × quantity, and the amount.
    static std::pair<QString, QString> itemRow(const QJsonObject &item);
    // The sheet's height as a share of the window's.
    double heightShare() const { return _share; }
    void setHeightShare(double share);
    QList<QWidget *> actions() const { return _actions; }

protected:
    // The "طباعة / مشاركة" action: the preview of the receipt that `doc` reads from the sheet at the click.
    QPushButton *printShareAction(std::function<ReceiptDoc()> doc);
    // The "إعادة الإرسال للهيئة" action running the sheet's `resend`; shown busy and disabled while `sending`.
    QPushButton *resendAction(std::function<QCoro::Task<>()> resend, bool sending = false);

    bool eventFilter(QObject *o, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void _fitHeight();

    QScrollArea *_scroll;
    QList<QWidget *> _actions;
    double _share = openHeight;
    std::optional<int> _dragFrom;
    double _dragShare = openHeight;
};
