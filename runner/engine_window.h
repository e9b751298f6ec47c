#pragma once
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

// The program's one top-level window. Position and size are logical pixels: the toolkit scales them by the
// monitor's DPI (per monitor on Windows, by its own rules elsewhere). It hosts the module's root as its
// content, keeps it filling the client area and, on Windows, follows the system's app theme for the title
// bar.
class EngineWindow : public QWidget {
    Q_OBJECT
public:
    EngineWindow();

    // Creates the native window hidden with the title at `origin` and `size`; false when that failed.
    bool create(const QString &title, QPoint origin, QSize size);
    // The content filling the client area, focused.
    void attachContent(QWidget *content);
    QWidget *content() const { return _content; }
    void setQuitWhenClosed(bool quit) { _quitWhenClosed = quit; }

protected:
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void _applySystemTheme();

    QWidget *_content = nullptr;
    bool _quitWhenClosed = false;
};
