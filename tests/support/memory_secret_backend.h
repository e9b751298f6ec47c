#pragma once
#include "core/secure_box.h"

#include <QMap>
#include <optional>

// Secrets in memory, for tests. `failWrites` makes every write and delete fail, like a locked keyring;
// `maxValueBytes` refuses longer values (in UTF-8 bytes), as the Windows credential store does past 2,560.
class MemorySecretBackend : public SecretBackend {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<bool> write(QString key, QString value) override
    {
        if (failWrites || (maxValueBytes && value.toUtf8().size() > *maxValueBytes))
            co_return false;
        values.insert(key, value);
        co_return true;
    }
    QCoro::Task<bool> remove(QString key) override
    {
        if (failWrites)
            co_return false;
        values.remove(key);
        co_return true;
    }

    QMap<QString, QString> values;
    bool failWrites = false;
    std::optional<qsizetype> maxValueBytes;
};
