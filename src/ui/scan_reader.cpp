/*
 * Collects accepted characters between pauses and hands them out at Enter.
 */
#include "ui/scan_reader.h"

namespace ui {

std::optional<QString> ScanReader::press(int key, const QString &text, quint64 at)
{
    // A clock that went back counts as a pause.
    if (at < _lastKeyAt || at - _lastKeyAt > gapMs)
        _buffer.clear();
    // Stamped after the comparison above: following a key at 1000, one at 1120 continues the code
    // and one at 1121 starts afresh.
    _lastKeyAt = at;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        const QString code = _buffer;
        _buffer.clear();
        if (code.size() < minLength)
            return std::nullopt;
        return code;
    }
    if (text.size() == 1) {
        const QChar c = text.front();
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'-')
            _buffer += c;
    }
    return std::nullopt;
}

} // namespace ui
