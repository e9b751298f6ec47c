// Where the toolkit asks fontconfig for the system's faces.
#include "printing/system_font_config.h"

#include <fontconfig/fontconfig.h>
#include <future>
#include <mutex>

namespace fonts {
namespace {

struct Reading {
    std::mutex lock;
    std::shared_future<void> read;
    // Ends after what was handed on to run once the read is done.
    std::future<void> thread;
    bool going = false;
    std::function<void()> next;
};

Reading &reading()
{
    static Reading r;
    return r;
}

// The system's configuration, loaded and made current as FcInit makes it, less one step: FcInit also
// parses every rule file the system ships, enabled or not, only to describe them to configuration tools,
// which took a third of the read here. A configuration this cannot load as FcInit would (a file that
// does not parse, or one naming no cache folder, which FcInit mends with its defaults) is left to FcInit.
void loadSystemConfig()
{
    FcConfig *config = FcConfigCreate();
    bool loaded = config && FcConfigParseAndLoad(config, nullptr, FcTrue);
    if (loaded) {
        FcStrList *cacheDirs = FcConfigGetCacheDirs(config);
        loaded = cacheDirs && FcStrListNext(cacheDirs);
        if (cacheDirs)
            FcStrListDone(cacheDirs);
    }
    // Made current, the configuration holds a reference of its own; this one goes either way.
    loaded = loaded && FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
    if (config)
        FcConfigDestroy(config);
    if (!loaded)
        FcInit();
}

} // namespace

void startReadingSystemFontConfig()
{
    Reading &r = reading();
    auto read = std::make_shared<std::promise<void>>();
    r.read = read->get_future().share();
    r.going = true;
    // The toolkit's own first lookup finds the configuration loaded; two loads at once would each read it.
    r.thread = std::async(std::launch::async, [read] {
        loadSystemConfig();
        read->set_value();
        std::function<void()> next;
        {
            const std::lock_guard hold(reading().lock);
            reading().going = false;
            next = std::move(reading().next);
        }
        if (next)
            next();
    });
}

void awaitSystemFontConfig()
{
    if (reading().read.valid())
        reading().read.wait();
}

void endSystemFontConfigThread()
{
    // The future of a thread of its own is ready once the thread has been joined.
    if (reading().thread.valid())
        reading().thread.wait();
}

bool continueAfterSystemFontConfig(std::function<void()> next)
{
    Reading &r = reading();
    const std::lock_guard hold(r.lock);
    if (!r.going || r.next)
        return false;
    r.next = std::move(next);
    return true;
}

} // namespace fonts
