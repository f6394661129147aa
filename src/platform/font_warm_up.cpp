#include "platform/font_warm_up.h"

#include "platform/icons.h"

namespace veltra::platform {

FontWarmUp::FontWarmUp() : thread_([] { Icons::loadFonts(); }) {}

FontWarmUp::~FontWarmUp() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace veltra::platform
