#pragma once
#include "ui/icons.h"

#include <QPushButton>
#include <functional>
#include <optional>

class QLabel;

namespace ui {

class Spinner;

// A filled button that shows a small spinner in its text colour instead of its content, and takes no press, while busy.
// Not busy: the icon and the label side by side in the middle, the label cut with an ellipsis when the
// button is too narrow for it.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    struct Args {
        QString label;
        std::function<void()> onPressed;
        bool busy = false;
        std::optional<icons::Glyph> icon;
        bool expand = false;
    };
    explicit BusyButton(Args args, QWidget *parent = nullptr);

    void setBusy(bool busy);
    void setLabel(const QString &label);
    bool busy() const { return _busy; }
    QString label() const { return _label; }
    // The label as shown now (empty while busy).
    QString shownLabel() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void _layoutContent();
    void _restyle();

    QString _label;
    std::optional<icons::Glyph> _icon;
    bool _busy = false;
    QWidget *_content;
    QLabel *_iconLabel = nullptr;
    QLabel *_text;
    Spinner *_spinner;
};

} // namespace ui
