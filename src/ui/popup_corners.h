#pragma once

namespace ui {

// Drop-down lists open on a rounded card like the rest of the interface: the window of each list is made
// translucent before it first shows, so only the list's own rounded border and fill are drawn. Installed
// once for the application; later calls do nothing.
void roundDropDownPopups();

} // namespace ui
