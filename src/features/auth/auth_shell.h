#pragma once
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

// The common frame of the sign-in, first-setup and PIN screens: a soft gradient page, the logo with the
// name, a card with the title, the optional subtitle and the screen's content, and the site's host under it.
class AuthShell : public QWidget {
    Q_OBJECT
public:
    AuthShell(QString title, QString subtitle, QWidget *parent = nullptr);

    // The card's content column, and the widget it lies in: the content's widgets are made there, as a
    // widget moved there once made has its style sheet given again to it and everything in it.
    QVBoxLayout *content() const { return _content; }
    QWidget *body() const { return _body; }
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    QString title() const;
    QString subtitle() const;

    // The site base's host part ("tarvo.sa").
    static QString siteHost();

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QWidget *_body;
    QLabel *_title;
    QLabel *_subtitle;
    QVBoxLayout *_content;
};
