#pragma once
#include <QJsonObject>
#include <QString>

class Db;
class Auth;
class PinPool;

// Seeds the demo café unless it is there already. Gives its sign-in ({email, password, pin, employees})
// when it was seeded now, else an empty object. An empty password is generated. The PINs come from `pins`
// when it holds any, else they are drawn and hashed now.
QJsonObject seedDemoTenant(Db &db, Auth &auth, const QString &password, const PinPool &pins);

// Gives the demo tenant `count` more past orders of today (numbered after its last one), as a back office
// in use for a while holds them.
void seedDemoOrders(Db &db, int count);
