// The program's addresses: compiled-in defaults (CMake cache variables), each overridable by an environment
// variable of the same name.
#pragma once

#include <string>

class CAppSettings {
public:
    // VARDAMO_WEB_SITE: the product's web site, without a trailing slash.
    static std::string WebSite();
    // VARDAMO_SUPPORT_EMAIL
    static std::string SupportEmail();
    // VARDAMO_SALES_EMAIL
    static std::string SalesEmail();
    // VARDAMO_SALES_WEB_SITE
    static std::string SalesWebSite();
    // VARDAMO_UPDATE_SERVER: scheme, host and optional port of the server asked first for the newest version,
    // without a trailing slash.
    static std::string UpdateServer();
    // VARDAMO_UPDATE_FALLBACK: the same for the web site asked when the update server fails.
    static std::string UpdateFallback();
    // VARDAMO_CRASH_FORM: the address the crash page's form is sent to.
    static std::string CrashForm();
    // The product's web site followed by the text of the string id (a page of the site); -1 appends nothing.
    static std::string WebUrl(int stringId);
};
