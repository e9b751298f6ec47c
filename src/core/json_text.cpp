#include "core/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray jsonText(const QJsonValue &v)
{
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    const QByteArray wrapped = QJsonDocument(QJsonArray{v.isUndefined() ? QJsonValue() : v}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

std::optional<QJsonValue> parseJsonText(const QByteArray &text)
{
    QJsonParseError err;
    // An object or an array is a document as it stands; only a scalar is wrapped, so a large text is not
    // copied first.
    qsizetype start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' || text[start] == '\r'))
        ++start;
    if (start < text.size() && (text[start] == '{' || text[start] == '[')) {
        const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
        if (err.error != QJsonParseError::NoError)
            return std::nullopt;
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

namespace {

// A cursor over a JSON text already known to be valid: it only finds where things begin and end.
class JsonScan {
public:
    explicit JsonScan(const QByteArray &text) : _t(text) {}

    qsizetype skipSpace(qsizetype i) const
    {
        while (i < _t.size() && (_t[i] == ' ' || _t[i] == '\t' || _t[i] == '\n' || _t[i] == '\r'))
            ++i;
        return i;
    }
    char at(qsizetype i) const { return i < _t.size() ? _t[i] : '\0'; }

    // Just past the string that begins at i.
    qsizetype stringEnd(qsizetype i) const
    {
        for (++i; i < _t.size(); ++i) {
            if (_t[i] == '\\')
                ++i;
            else if (_t[i] == '"')
                return i + 1;
        }
        return _t.size();
    }
    // Just past the value that begins at i.
    qsizetype valueEnd(qsizetype i) const
    {
        if (at(i) == '"')
            return stringEnd(i);
        if (at(i) != '{' && at(i) != '[') {
            while (i < _t.size() && !QByteArrayView(",}] \t\n\r").contains(_t[i]))
                ++i;
            return i;
        }
        int depth = 0;
        while (i < _t.size()) {
            const char c = _t[i];
            if (c == '"') {
                i = stringEnd(i);
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return i + 1;
            ++i;
        }
        return i;
    }
    QString stringAt(qsizetype i) const
    {
        const std::optional<QJsonValue> v = parseJsonText(_t.mid(i, stringEnd(i) - i));
        return v ? v->toString() : QString();
    }
    // The members of the object that begins at i: (name, where its value begins).
    QList<std::pair<QString, qsizetype>> members(qsizetype i) const
    {
        QList<std::pair<QString, qsizetype>> out;
        i = skipSpace(i + 1);
        while (at(i) == '"') {
            const QString name = stringAt(i);
            i = skipSpace(stringEnd(i));
            const qsizetype value = skipSpace(i + 1); // past the colon
            out.append({name, value});
            i = skipSpace(valueEnd(value));
            if (at(i) == ',')
                i = skipSpace(i + 1);
        }
        return out;
    }

private:
    const QByteArray &_t;
};

} // namespace

QStringList orderedKeys(const QByteArray &text, const QStringList &path)
{
    if (!parseJsonText(text))
        return {};
    const JsonScan scan(text);
    qsizetype at = scan.skipSpace(0);
    for (qsizetype step = 0;; ++step) {
        while (scan.at(at) == '[')
            at = scan.skipSpace(at + 1);
        if (scan.at(at) != '{')
            return {};
        const QList<std::pair<QString, qsizetype>> members = scan.members(at);
        if (step == path.size()) {
            QStringList names;
            for (const auto &m : members)
                if (!names.contains(m.first))
                    names.append(m.first);
            return names;
        }
        // The last of equal names, as Qt's reader keeps it.
        std::optional<qsizetype> next;
        for (const auto &m : members)
            if (m.first == path.at(step))
                next = m.second;
        if (!next)
            return {};
        at = *next;
    }
}

namespace {

QByteArray part(const QByteArray &text, qsizetype from, qsizetype to)
{
    return QByteArray::fromRawData(text.constData() + from, to - from);
}

// The items of the container that makes up the whole text, opened by `open` and closed by `close`:
// `item(i)` reads one from its first character at i and gives the index after it, or -1 to refuse it.
// False when the text is not that container alone or an item is refused.
template <typename Item>
bool eachTopItem(const JsonScan &scan, qsizetype size, char open, char close, Item item)
{
    qsizetype i = scan.skipSpace(0);
    if (scan.at(i) != open)
        return false;
    i = scan.skipSpace(i + 1);
    if (scan.at(i) == close) {
        i = scan.skipSpace(i + 1);
    } else {
        for (;;) {
            const qsizetype end = item(i);
            if (end < 0)
                return false;
            i = scan.skipSpace(end);
            if (scan.at(i) == close) {
                i = scan.skipSpace(i + 1);
                break;
            }
            if (scan.at(i) != ',')
                return false;
            i = scan.skipSpace(i + 1);
        }
    }
    return i == size;
}

} // namespace

std::optional<QList<std::pair<QString, QByteArray>>> topMembers(const QByteArray &text)
{
    const JsonScan scan(text);
    QList<std::pair<QString, QByteArray>> out;
    const bool read = eachTopItem(scan, text.size(), '{', '}', [&](qsizetype i) -> qsizetype {
        if (scan.at(i) != '"')
            return -1;
        const qsizetype nameEnd = scan.stringEnd(i);
        const std::optional<QJsonValue> name = parseJsonText(part(text, i, nameEnd));
        if (!name || !name->isString())
            return -1;
        i = scan.skipSpace(nameEnd);
        if (scan.at(i) != ':')
            return -1;
        const qsizetype value = scan.skipSpace(i + 1);
        const qsizetype valueEnd = scan.valueEnd(value);
        if (valueEnd == value)
            return -1;
        out.append({name->toString(), part(text, value, valueEnd)});
        return valueEnd;
    });
    if (!read)
        return std::nullopt;
    return out;
}

std::optional<QList<QByteArray>> topElements(const QByteArray &text)
{
    const JsonScan scan(text);
    QList<QByteArray> out;
    const bool read = eachTopItem(scan, text.size(), '[', ']', [&](qsizetype i) -> qsizetype {
        const qsizetype end = scan.valueEnd(i);
        if (end == i)
            return -1;
        out.append(part(text, i, end));
        return end;
    });
    if (!read)
        return std::nullopt;
    return out;
}

QByteArray arrayText(const QList<QByteArray> &elements)
{
    qsizetype size = 2;
    for (const QByteArray &e : elements)
        size += e.size() + 1;
    QByteArray out;
    out.reserve(size);
    out.append('[');
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (i > 0)
            out.append(',');
        out.append(elements[i]);
    }
    out.append(']');
    return out;
}
