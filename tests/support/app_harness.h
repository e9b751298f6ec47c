#pragma once
// The whole client against the development back office, for screen tests: real services over a fresh data
// folder and an in-memory secret store, booted and ready to sign in.
//
//     testing_support::AppHarness app;        // back office running, session signed out
//     app.signInDemo();                      // stage locked
//     app.unlock(app.bo.demoPin());           // stage unlocked, tenant ready
//     ... a HomeShell shown ...; app.dismissFirstRunPrompts();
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
    // Dismisses the prompts a home shell that was just shown asks after an unlock, each as it comes: the
    // branch (where the tenant has several and neither the till nor the operator has one) and then the
    // notifications question (until it was answered once, and not again in a run that put it off).
    void dismissFirstRunPrompts();

    BackOfficeProcess bo;

private:
    QTemporaryDir _dir;
    std::unique_ptr<AppServices> _services;
};

} // namespace testing_support
