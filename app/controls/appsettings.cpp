/*
 * Gives the program's web and mail addresses, each taken from an environment variable with a
 * built-in default behind it. The environment is read again on each call and nothing is cached.
 * WebUrl builds a page address from the site and the string table.
 */
#include "app/controls/appsettings.h"

#include "platform/stringtable.h"

#include <cstdlib>

namespace {

std::string Setting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset, so it cannot blank out an address.
    return value != nullptr && value[0] != '\0' ? std::string(value) : std::string(fallback);
}

std::string WithoutTrailingSlash(std::string address)
{
    // Removes all trailing slashes, so that a path beginning with a slash can be appended
    // directly.
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address;
}

}  // namespace

std::string CAppSettings::WebSite()
{
    return WithoutTrailingSlash(Setting("VARDAMO_WEB_SITE", VARDAMO_DEFAULT_WEB_SITE));
}

std::string CAppSettings::SupportEmail()
{
    return Setting("VARDAMO_SUPPORT_EMAIL", VARDAMO_DEFAULT_SUPPORT_EMAIL);
}

std::string CAppSettings::SalesEmail()
{
    return Setting("VARDAMO_SALES_EMAIL", VARDAMO_DEFAULT_SALES_EMAIL);
}

std::string CAppSettings::SalesWebSite()
{
    return Setting("VARDAMO_SALES_WEB_SITE", VARDAMO_DEFAULT_SALES_WEB_SITE);
}

std::string CAppSettings::UpdateServer()
{
    return WithoutTrailingSlash(Setting("VARDAMO_UPDATE_SERVER", VARDAMO_DEFAULT_UPDATE_SERVER));
}

std::string CAppSettings::UpdateFallback()
{
    return WithoutTrailingSlash(Setting("VARDAMO_UPDATE_FALLBACK", VARDAMO_DEFAULT_UPDATE_FALLBACK));
}

std::string CAppSettings::CrashForm()
{
    return Setting("VARDAMO_CRASH_FORM", VARDAMO_DEFAULT_CRASH_FORM);
}

std::string CAppSettings::WebUrl(int stringId)
{
    std::string url = WebSite();
    // The value -1 asks for the bare site. Any other string has to bring its own leading slash, as
    // WebSite ends without one.
    if (stringId != -1)
        url += plat::LoadString(static_cast<uint32_t>(stringId));
    return url;
}
