#pragma once
// The whole client against the development back office, for screen tests: real services over a fresh data
// folder and an in-memory secret store, booted and ready to sign in.
//
//     testing_support::AppHarness app;        // back office running, session signed out
//     app.signInDemo();                      // stage locked
//     app.unlock(app.bo.demoPin());           // stage unlocked, tenant ready
#include "support/backoffice_fixture.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

class AppServices;
class MemorySecretBackend;

namespace testing_support {

class AppHarness {
public:
    explicit AppHarness(BackOfficeProcess::Config config = {});
    ~AppHarness();

    AppServices &services() { return *_services; }
    // Signs in with the demo owner through the session (not through a screen).
    void signInDemo();
    // Unlocks with a PIN and waits until the tenant's documents are loaded and the first sync ended.
    void unlock(const QString &pin);
    // Waits until no sync, catalogue sync or upload runs.
    void settle();

    BackOfficeProcess bo;

private:
    QTemporaryDir _dir;
    std::unique_ptr<AppServices> _services;
};

} // namespace testing_support
