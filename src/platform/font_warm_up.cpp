#include "platform/font_warm_up.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <fontconfig/fontconfig.h>
#endif

namespace veltra::platform {

FontConfigurationWarmUp::FontConfigurationWarmUp() {
#if defined(Q_OS_LINUX)
    // FcInit loads the default configuration once for the process; a second call returns it.
    thread_ = std::thread([] { FcInit(); });
#endif
}

FontConfigurationWarmUp::~FontConfigurationWarmUp() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace veltra::platform
