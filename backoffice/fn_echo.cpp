// Answers with the body it was sent, so client tests can see what a server function receives.
#include "calls.h"

namespace {
const FunctionRegistration echo{"echo", [](CallContext &, const QJsonObject &p) -> QJsonValue { return p; }};
}
