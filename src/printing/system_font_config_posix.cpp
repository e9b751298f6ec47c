// Where the toolkit asks fontconfig for the system's faces.
#include "printing/system_font_config.h"

#include <fontconfig/fontconfig.h>
#include <future>

namespace fonts {
namespace {

std::shared_future<void> &reading()
{
    static std::shared_future<void> read;
    return read;
}

} // namespace

void startReadingSystemFontConfig()
{
    // The toolkit's own first lookup finds the configuration loaded; two loads at once would each read it.
    reading() = std::async(std::launch::async, [] { FcInit(); }).share();
}

void awaitSystemFontConfig()
{
    if (reading().valid())
        reading().wait();
}

} // namespace fonts
