/*
 * Collects route installers as RouteRegistration objects are constructed and later runs them on a
 * server in that order.
 */
#include "route_registry.h"

#include <vector>

namespace {
// The list is created on first use, so registrations at namespace scope in other source files can
// add to it whatever order they are initialised in.
std::vector<RouteInstaller> &installers()
{
    static std::vector<RouteInstaller> list;
    return list;
}
} // namespace

RouteRegistration::RouteRegistration(RouteInstaller install)
{
    installers().push_back(std::move(install));
}

void installRegisteredRoutes(httplib::Server &server, const RouteContext &ctx)
{
    for (const RouteInstaller &install : installers())
        install(server, ctx);
}
