#pragma once
#include <QWidget>

class QLabel;

namespace ui {

// The connectivity strip above every section: nothing while online with nothing to upload; amber while
// offline (with the count waiting, if any); green while online with sales still to upload.
class OfflineBanner : public QWidget {
    Q_OBJECT
public:
    struct Args {
        bool online = true;
        int pending = 0;
    };
    explicit OfflineBanner(Args args, QWidget *parent = nullptr);

    void set(bool online, int pending);
    // The strip's text for these inputs; empty when it takes no space.
    static QString textOf(bool online, int pending);

    QString text() const;

private:
    QLabel *_icon;
    QLabel *_text;
    bool _online = true;
    int _pending = -1;
};

} // namespace ui
