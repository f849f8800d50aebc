/*
 * Each setting is an environment variable's value, or a compiled-in default when that variable is
 * unset or empty.
 */
#include "app/appsettings.h"

#include <cstdlib>

namespace {

std::string Setting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? std::string(value) : std::string(fallback);
}

}  // namespace

std::string CAppSettings::WebSite()
{
    std::string site = Setting("VARDAMO_WEB_SITE", VARDAMO_DEFAULT_WEB_SITE);
    // Drops each trailing slash: "host//" becomes "host", and "/" alone becomes empty, which ends
    // the loop before back() could be called on an empty string.
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    return site;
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
