// tarvo-backoffice: the development stand-in for the hosted back-office server. Serves HTTPS on 127.0.0.1;
// the first line on stdout is a JSON object with the port, the CA file, the fault token and, when the demo
// tenant was seeded by this start, its sign-in. Everything else is logged on stderr.
#include "options.h"
#include "pin_pool.h"
#include "server.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.contains(QLatin1String("--help"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Options options;
    if (auto err = parseOptions(args, options)) {
        std::fprintf(stderr, "tarvo-backoffice: %s\n%s", qPrintable(*err), kUsage);
        return 2;
    }
    if (!options.writePinPool.isEmpty()) {
        try {
            PinPool::write(options.writePinPool, kPinPoolSize);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "tarvo-backoffice: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    // A peer that goes away mid-answer must not end the process; SIGINT and SIGTERM stop the server
    // from a thread of their own.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        BackOffice server(options);
        server.bind();
        const QByteArray line = QJsonDocument(server.startLine()).toJson(QJsonDocument::Compact);
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        std::thread([&server, stopSignals] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            server.stop();
        }).detach();
        server.serve();
        std::fprintf(stderr, "tarvo-backoffice: stopped\n");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tarvo-backoffice: %s\n", e.what());
        return 1;
    }
    return 0;
}
