#pragma once
#include "ui/icons.h"

#include <QWidget>
#include <optional>

namespace ui {

// A heading row: the icon in the primary colour, the title taking the free width, then `trailing`.
class SectionTitle : public QWidget {
    Q_OBJECT
public:
    struct Args {
        QString title;
        QWidget *trailing = nullptr;
        std::optional<icons::Glyph> icon;
    };
    explicit SectionTitle(Args args, QWidget *parent = nullptr);
};

} // namespace ui
