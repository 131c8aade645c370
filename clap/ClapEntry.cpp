// The plug-in library's entry object and its factory: one plug-in, described from the build settings.
#include "clap/ClapPlugin.h"

#include <atomic>
#include <cstring>

namespace murkclap
{
namespace
{

const char* const features[] = { "instrument", "synthesizer", "stereo", nullptr };

const PluginDescriptor descriptor {
    interfaceVersion,
    MURK_CLAP_ID,
    "Murkhollow",
    "Pellmoss Audio",
    MURK_MAKER_URL,
    "",
    "",
    MURK_VERSION_STRING,
    MURK_DESCRIPTION,
    features,
};

// init and deinit may be called in pairs more than once; the library is usable while at least one
// init is outstanding.
std::atomic<int> entryUsers { 0 };

const PluginFactory factory {
    [](const PluginFactory*) -> uint32_t { return 1; },
    [](const PluginFactory*, uint32_t index) -> const PluginDescriptor* { return index == 0 ? &descriptor : nullptr; },
    [](const PluginFactory*, const Host* host, const char* pluginId) -> const Plugin* {
        if (entryUsers.load() <= 0 || host == nullptr || pluginId == nullptr)
            return nullptr;
        if (!versionIsCompatible(host->clapVersion) || std::strcmp(pluginId, descriptor.id) != 0)
            return nullptr;
        return (new ClapPlugin(host, &descriptor))->clapPlugin();
    },
};

bool entryInit(const char*)
{
    entryUsers.fetch_add(1);
    return true;
}

void entryDeinit()
{
    int users = entryUsers.load();
    while (users > 0 && !entryUsers.compare_exchange_weak(users, users - 1))
    {
    }
}

const void* entryGetFactory(const char* factoryId)
{
    if (entryUsers.load() <= 0 || factoryId == nullptr || std::strcmp(factoryId, pluginFactoryId) != 0)
        return nullptr;
    return &factory;
}

} // namespace
} // namespace murkclap

extern "C" {
// The one symbol the library exports.
__attribute__((visibility("default"))) extern const murkclap::PluginEntry clap_entry;
const murkclap::PluginEntry clap_entry { murkclap::interfaceVersion, murkclap::entryInit, murkclap::entryDeinit,
                                         murkclap::entryGetFactory };
}
