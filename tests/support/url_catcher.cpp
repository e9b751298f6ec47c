#include "support/url_catcher.h"
