#pragma once
#include "core/permissions.h"
#include "core/word_table.h"
#include "ui/icons.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class AppServices;
class QWidget;

// One section of the home shell: its key, Arabic title, glyph, the route that gates it (none: always
// allowed) and how its screen is made.
struct Section {
    QString id;
    QString title;
    icons::Glyph icon;
    std::optional<QString> permission;
    std::function<QWidget *(AppServices &)> builder;
};

// The thirteen sections in shell order (rail, bottom bar and More sheet follow it).
const QList<Section> &allSections();
const Section *findSection(const QString &id);

// false for an unknown id; true for a section without a route; false without an operator; else whether
// the operator may open the route.
bool sectionAllowed(const std::optional<Operator> &op, const QString &id);
// The sections an operator may see, in order (alerts and settings always).
QList<const Section *> visibleSections(const std::optional<Operator> &op);
// The section a fresh shell opens on: the till for cashiers, waiters and employees who may sell, else the
// dashboard, else the first visible one.
QString firstSection(const std::optional<Operator> &op);

// Alert route to section id; shared by the alert card, the gates and the notification handler.
inline constexpr LabelRow<QStringView> alertRouteSections[] = {
        {u"/inventory", u"inventory"},
        {u"/zatca", u"zatca"},
        {u"/purchases", u"purchases"},
        {u"/vat", u"accounting"},
        {u"/settings", u"settings"},
        {u"/orders", u"orders"},
        {u"/pos", u"pos"},
        {u"/products", u"products"},
        {u"/customers", u"customers"},
        {u"/expenses", u"expenses"},
};
std::optional<QString> sectionOfRoute(const QString &route);
// true for no route and for a route without a section; else whether its section is allowed.
bool alertRouteAllowed(const std::optional<Operator> &op, const std::optional<QString> &route);
