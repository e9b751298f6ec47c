#pragma once
// Every message the snack of a window shows while the log lives, in order, however briefly it stayed. A
// test waits here for the message it needs instead of polling the one shown now: on a busy machine a
// message can come and go between two polls, or an earlier one can still be showing.
//
//     testing_support::SnackLog snacks(&window);
//     button->click();
//     EXPECT_EQ(snacks.next(), u"تم الحفظ"_s);       // the first message after those already taken
//     EXPECT_TRUE(snacks.waitFor(u"تمت المزامنة ✓"_s)); // skips other messages until this one
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

namespace testing_support {

class SnackLog : public QObject {
public:
    explicit SnackLog(QWidget *context);
    ~SnackLog() override;

    QStringList messages() const { return _messages; }
    // Waits for the next message not taken yet and takes it; empty when none came in time.
    QString next(int timeoutMs = 60000);
    // Takes messages until `text` comes; false when it did not come in time.
    bool waitFor(const QString &text, int timeoutMs = 60000);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> _window;
    QStringList _messages;
    qsizetype _taken = 0;
};

} // namespace testing_support
