#pragma once
#include "ui/icons.h"

#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace ui {
// The text field of the theme: filled, rounded, with its label inside that floats up when the field has
// focus or text and keeps to the reading start of the interface.
class FloatingLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit FloatingLineEdit(QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return _label; }
    void setHint(const QString &hint);
    bool floated() const { return hasFocus() || !text().isEmpty(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    QString _label;
    QString _hint;
};
} // namespace ui

// One validated single-line field of a form.
class LabeledField : public QWidget {
    Q_OBJECT
public:
    enum class Keyboard { text, email, number, decimal, phone, password };
    using Validator = std::function<std::optional<QString>(const QString &)>;

    struct Args {
        QString label;
        QString hint;
        Keyboard keyboard = Keyboard::text;
        bool ltr = false; // e-mail, number and phone fields are left to right anyway
        std::optional<int> maxLength;
        Validator validator;
        bool obscure = false;
        bool autofocus = false;
        std::function<void(const QString &)> onSubmitted;
        std::optional<icons::Glyph> icon; // shown before the text
    };
    explicit LabeledField(Args args, QWidget *parent = nullptr);

    // The field's text holder.
    QLineEdit *edit() const { return _edit; }
    QString text() const { return _edit->text(); }
    void setText(const QString &t) { _edit->setText(t); }
    // Runs the validator, shows its text under the field; true when the field is valid.
    bool validate();
    QString errorText() const;
    // An action at the end of the field (such as the password eye).
    QAction *addEndAction(const QIcon &icon);

protected:
    void showEvent(QShowEvent *e) override;

private:
    ui::FloatingLineEdit *_edit;
    QLabel *_error;
    Validator _validator;
    bool _autofocus;
    bool _focusedOnce = false;
};
