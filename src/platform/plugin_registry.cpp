/*
 * Builds the process-wide registry at the first call of instance().
 */
#include "platform/plugin_registry.h"

namespace veltra::platform {

PluginRegistry &PluginRegistry::instance() {
    static PluginRegistry registry;
    return registry;
}

}  // namespace veltra::platform
