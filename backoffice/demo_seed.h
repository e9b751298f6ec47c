#pragma once
#include <QJsonObject>
#include <QString>

class Db;
class Auth;

// Seeds the demo café unless it is there already. Gives its sign-in ({email, password, pin, employees})
// when it was seeded now, else an empty object. An empty password is generated.
QJsonObject seedDemoTenant(Db &db, Auth &auth, const QString &password);
