#pragma once
#include <QString>
#include <QtGlobal>
#include <optional>

namespace ui {

// A keyboard-wedge barcode scanner as its key presses show it: digits, Latin letters and hyphens that
// arrive less than gapMs apart, ended by Enter. A person types too slowly to make one.
class ScanReader {
public:
    // Longest pause between the key presses of one scan, in ms.
    static constexpr quint64 gapMs = 120;
    // The shortest code a scan gives.
    static constexpr int minLength = 4;

    // One key press (not a repeat) stamped `at` ms. Every press counts for the pause, also one that adds
    // no character. The code when the key is the Enter (or numpad Enter) that ends a scan.
    std::optional<QString> press(int key, const QString &text, quint64 at);

    // The characters so far and the time stamp of the last key press; 0 before any.
    const QString &buffer() const { return _buffer; }
    quint64 lastKeyAt() const { return _lastKeyAt; }

private:
    QString _buffer;
    quint64 _lastKeyAt = 0;
};

} // namespace ui
