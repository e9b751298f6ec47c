#pragma once
#include "ui/icons.h"

#include <QPushButton>
#include <functional>
#include <optional>

class Spinner;

// A filled button that shows a small white spinner instead of its content, and takes no press, while busy.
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
    bool busy() const { return _busy; }
    QString label() const { return _label; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void _applyText();

    QString _label;
    std::optional<icons::Glyph> _icon;
    bool _busy = false;
    Spinner *_spinner;
};
