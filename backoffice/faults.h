#pragma once
// Fault injection for tests: the next N requests under a path (and method) get a status, a delay, a stalled
// or slowly coming body or a dropped connection.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

struct Fault {
    enum class Kind {
        status,     // answer `status` with an error body, without running the handler
        delay,      // wait delayMs, then handle normally
        delayBody,  // handle, send the head, wait delayMs, then send the body
        trickleBody, // handle, send the head, then the body in eight pieces, each after delayMs
        dropBefore, // close the connection without running the handler
        dropAfter,  // run the handler (its writes stand), then close the connection without an answer
    };
    Kind kind = Kind::status;
    QString path;   // prefix of the path below the base (e.g. "/rest/v1/products"); empty: every path
    QString method; // empty: any
    int count = 1;
    int status = 503;
    int delayMs = 0;
    QJsonObject body;  // for Status; empty: a default error body
    QByteArray raw;    // for Status: sent as it is (text/plain) instead of a JSON body; from "text" or "hex"
    bool hasRaw = false; // "text" or "hex" was given, even an empty one (an empty body)

    // Reads {"kind","path","method","count","status","delay_ms","body","text","hex"}; an error text when it is not valid.
    static std::optional<QString> fromJson(const QJsonObject &o, Fault &out);
};

class Faults {
public:
    void add(const Fault &f);
    void clear();
    // The fault for this request, counting it; none when no rule matches.
    std::optional<Fault> take(const QString &method, const QString &path);
    // The requests the rules still wait for (each rule's count, summed).
    int pending();
    // A fault's delay: waits `ms`, or less once release() is called, so that a server stopping does not
    // wait out a delay meant to outlast a client's time limit.
    void pause(std::chrono::milliseconds ms);
    void release();

private:
    std::mutex _lock;
    std::condition_variable _released;
    bool _releasing = false;
    QList<Fault> _rules;
};
