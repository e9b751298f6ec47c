/*
 * An event filter on the application notices children being added to objects and, once control is
 * back in the event loop, passes item models to checkModel(), which attaches Qt's tester. A
 * property marks models already handled, so none gets a second tester. The application object must
 * exist before checkEveryModel() is called.
 */
#include "support/model_check.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QChildEvent>
#include <QCoreApplication>
#include <QPointer>

namespace testing_support {

namespace {

class ModelWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            // A child is announced from QObject's own constructor, before it is a model: it is looked at
            // once it is made.
            QPointer<QObject> child = static_cast<QChildEvent *>(event)->child();
            // The QPointer turns null if the child is destroyed before this queued call runs, and
            // the cast then yields null.
            QMetaObject::invokeMethod(this, [child] {
                auto *model = qobject_cast<QAbstractItemModel *>(child.data());
                if (model && !QByteArray(model->metaObject()->className()).startsWith('Q'))
                    checkModel(model);
            }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void checkEveryModel()
{
    qApp->installEventFilter(new ModelWatch(qApp));
}

void checkModel(QAbstractItemModel *model)
{
    if (model->property("modelTester").toBool())
        return;
    model->setProperty("modelTester", true);
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal, model);
}

} // namespace testing_support
