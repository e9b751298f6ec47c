#pragma once
// Routes that live in their own source files: one RouteRegistration per file, installed with the rest.
#include <functional>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
}

struct RouteContext {
    std::string base; // "/api/db"
    // Whether a test-only route may run (loopback caller with the fault token); answers 403 when not.
    std::function<bool(const httplib::Request &, httplib::Response &)> testAllowed;
    // Answers an injected status fault of this request in place of the handler; false when there is none.
    std::function<bool(httplib::Response &)> answerFault;
};

using RouteInstaller = std::function<void(httplib::Server &server, const RouteContext &ctx)>;

struct RouteRegistration {
    explicit RouteRegistration(RouteInstaller install);
};

void installRegisteredRoutes(httplib::Server &server, const RouteContext &ctx);
