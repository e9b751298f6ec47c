#pragma once
// The device's ledger of its own sales and their upload queue. A sale is priced, numbered and stored
// on the device in full; the upload later brings it to the server once (the server is idempotent on the
// sale's id) and has it issued to the tax authority.
#include "core/action_result.h"
#include "core/layer_export.h"
#include "core/single_flight.h"
#include "data/cart_line.h"
#include "data/customer.h"
#include "data/invoice_number.h"
#include "data/sale.h"
#include "data/sale_choices.h"
#include "data/seller.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

class Api;
class LocalStore;
class SalesLedgerDb;

// What the selling screen hands over at checkout.
struct CheckoutInput {
    std::optional<QString> tableNumber;
    std::optional<QString> deliveryAddress;
    QList<CartLine> lines;
    PaymentMethod paymentMethod = PaymentMethod::cash;
    double discount = 0; // riyals, VAT included
    DiscountType discountType = DiscountType::amount;
    std::optional<Customer> customer;
    bool isB2b = false; // company invoice
    std::optional<double> amountPaid;
    OrderType orderType = OrderType::takeaway;
    std::optional<QString> cashierName;
    std::optional<QString> branchId;
    // What the sale takes from tracked products (product id, quantity; a product may come twice): stored
    // in the sale's own transaction.
    QList<std::pair<QString, int>> stock;
};

// Today's figures at the fixed UTC+3 business clock, whatever the upload state.
struct TodayFigures {
    int count = 0;
    double sales = 0;
    double vat = 0;
};

// The ledger could not be written (a full or failing disk): the sale was not made.
class SaleNotStored : public std::runtime_error {
public:
    SaleNotStored();
};

class TARVO_SERVICES_EXPORT SalesService : public QObject {
    Q_OBJECT
public:

    SalesService(Api *api, LocalStore *store, QObject *parent = nullptr);

    QCoro::Task<> load(QString tenantId);
    // Closes the ledger's database for good, once its writes have ended (sign-out removes its files);
    // the next load opens it again.
    QCoro::Task<> close();
    // Prices, stamps and queues a sale; never fails on the selling screen's input. Completes once the
    // sale's row has committed to disk: only then is it made. Throws SaleNotStored (its text is for the
    // operator) when the ledger could not be written: the sale is then not made. `numberSaved`, when
    // given, is the save of the invoice counter past the sale's number: the sale is written only once it
    // has landed, so a sale on disk never carries a number the counter could hand out again, and what it
    // throws refuses the sale. `priced` runs with the record as soon as it is priced, before any of that
    // (what reads it then must not count it as made).
    QCoro::Task<Sale> create(QString deviceId, CheckoutInput input, InvoiceNumber invoice, Seller seller,
                             std::optional<QCoro::Task<>> numberSaved = std::nullopt,
                             std::function<void(const Sale &)> priced = {});

    // True when the sale is synced at the end. One upload per sale runs at a time: a second caller gets
    // the running upload's result.
    QCoro::Task<bool> upload(Sale sale, std::optional<std::chrono::milliseconds> einvoiceTimeout = std::nullopt);
    // Uploads the queued sales oldest first; stops at the first one that could not be sent.
    QCoro::Task<> flush();
    // Asks the server to issue a synced sale to the tax authority; failures are silent.
    QCoro::Task<> issue(Sale sale, std::chrono::milliseconds timeout);
    // The operator's retry of a failed sale: done once it is synced, else refused with the sale's error text.
    QCoro::Task<ActionResult> retryFailed(Sale sale);
    // Reads back the e-invoice state of up to 50 recent synced sales that are not final yet.
    QCoro::Task<> refreshZatcaStatuses();

    void setShiftIdOf(std::function<std::optional<QString>()> source) { _shiftIdOf = std::move(source); }

    const std::optional<QString> &tenantId() const { return _tenantId; }
    QList<Sale> sales() const { return _records; }
    bool busy() const { return _busy; }
    // Kept as sales come and go and change state, not counted over the ledger.
    int pendingCount() const { return _pending; }
    int failedCount() const { return _failed; }
    std::optional<QDateTime> oldestPending() const;
    // Milliseconds since the oldest unsynced sale was issued.
    std::optional<qint64> oldestPendingAge() const;
    TodayFigures todayLocal() const;

    // What the sales take from each tracked product that the stored catalogue does not count yet, by
    // product id: the catalogue shows the server's stock less this.
    const QHash<QString, qint64> &uncountedStock() const { return _uncounted; }
    // Before a catalogue fetch starts (while none runs): the stock lines of the sales that are on the
    // server and not marked yet take the catalogue's cursor now. Completes once the marks are stored.
    QCoro::Task<> markStockFetch(std::optional<QDateTime> cursor);
    // The catalogue now holds the server's stock as of `cursor`: the lines marked with an earlier cursor
    // are counted in it and stop counting here. `stored`: the catalogue on disk holds it (it was loaded
    // so), and those lines leave the ledger too; lines let go of while the catalogue's write may still
    // be on its way stay there, for a till stopped before it landed.
    void releaseStock(std::optional<QDateTime> cursor, bool stored = false);

signals:
    void changed();
    // The products whose uncounted stock changed, with their new totals (0: none left).
    void stockChanged(QHash<QString, qint64> totals);

private:
    // Writes these sales' rows (and drops synced sales past the kept number) in one transaction;
    // true once it has committed. The counters follow each sale's state.
    QCoro::Task<bool> _save(QList<Sale> changed);
    // The same without waiting for it (a flush writes as it goes).
    void _saveSoon(Sale changed);
    // Completes once every write asked for so far has ended.
    QCoro::Task<> _settled();
    // Takes a sale's state into the counters, in place of the state it was counted with (`gone`: it left).
    void _count(const Sale &sale, bool gone = false);
    // Drops the oldest synced sales past the kept number from the list; their ids, for the ledger.
    QStringList _pruneSynced();
    // An upload whose ledger write is awaited, or only started (a flush writes as it goes).
    QCoro::Task<bool> _uploadOnce(Sale sale, std::optional<std::chrono::milliseconds> einvoiceTimeout, bool waitForDisk);
    QCoro::Task<bool> _upload(Sale sale, std::optional<std::chrono::milliseconds> einvoiceTimeout, bool waitForDisk);
    // The e-invoice request and its answer taken into the sale, without the ledger write.
    QCoro::Task<> _issue(Sale sale, std::chrono::milliseconds timeout);

    Api *_api;
    LocalStore *_store;
    std::optional<QString> _tenantId;
    QList<Sale> _records; // newest first
    bool _busy = false;
    std::function<std::optional<QString>()> _shiftIdOf;
    SingleFlight<bool> _inflight;
    std::shared_ptr<SalesLedgerDb> _ledger;
    // Each listed sale's state and issue time (ms since the epoch; none when it does not read) as
    // counted, and the counts. The issue times of the sales not uploaded, each with how many share it:
    // the oldest is at hand without a walk over the ledger.
    struct Counted {
        SaleStatus status;
        std::optional<qint64> issued;
    };
    QHash<QString, Counted> _counted;
    int _pending = 0;
    int _failed = 0;
    int _synced = 0;
    QMap<qint64, int> _pendingIssued;
    int _pendingUndated = 0;
    // The loads so far, so a load that finishes after a newer one drops its result.
    quint64 _generation = 0;
    // The stock lines that still count, by sale id then product id, and their marks by sale id.
    QHash<QString, QHash<QString, qint64>> _stockOf;
    QHash<QString, QString> _stockMark;
    // Let go of here and still in the ledger, until a load finds the stored catalogue counting them.
    QStringList _releasedStock;
    QHash<QString, qint64> _uncounted;
    // Takes these sales' lines into the totals (or out of them), telling the changed totals.
    void _countStock(const QHash<QString, QHash<QString, qint64>> &lines, int sign);
};
