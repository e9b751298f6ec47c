// Windows: the toolkit reads the system's faces from the system itself, face by face as they are asked
// for; there is no configuration to read ahead.
#include "printing/system_font_config.h"

namespace fonts {

void startReadingSystemFontConfig() {}

void awaitSystemFontConfig() {}

void endSystemFontConfigThread() {}

bool continueAfterSystemFontConfig(std::function<void()>)
{
    return false;
}

} // namespace fonts
