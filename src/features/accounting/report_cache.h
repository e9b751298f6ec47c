#pragma once
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <functional>

class LocalStore;

// Loads a report and keeps its answer under "acc_" + key; when the server cannot be reached (no answer,
// 502, 503, 504) gives the stored copy marked "_offline". Every other failure passes through unchanged; an
// answer that is not an object is one, and the stored copy stays.
QCoro::Task<QJsonObject> cachedReport(LocalStore &store, QString key, std::function<QCoro::Task<QJsonValue>()> load);
