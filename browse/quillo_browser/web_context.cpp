#include "browse/quillo_browser/web_context.h"

#include <clocale>
#include <string>
#include <string_view>

#include "browse/helper_location.h"
#include "browse/quillo_browser/downloads.h"
#include "browse/quillo_browser/helper_settings.h"
#include "browse/quillo_browser/module_messages.h"

namespace quillo {
namespace {

// Web content runs in WebKit's bubblewrap sandbox. This must be decided before a context's
// first web view is made, and is never turned off here.
constexpr gboolean kSandboxed = TRUE;

// Where the kernel lists GPU devices; a render node is one a program may draw with.
constexpr char kRenderNodeFolder[] = "/dev/dri";
constexpr char kRenderNodePrefix[] = "renderD";

// WebKitGTK starts a network process for each ephemeral context, unless a persistent website
// data store exists: then they all share that store's process. This store is never given a
// page to load; it is there so that a spoof's context only has to start its web process.
void keepSharedNetworkProcess() {
    static WebKitWebsiteDataManager* holder = [] {
        // It still makes its (empty) files: in the session's runtime folder, gone at logout.
        g_autofree char* folder =
            g_build_filename(g_get_user_runtime_dir(), "quillo-browser", nullptr);
        auto* manager = webkit_website_data_manager_new("base-data-directory", folder,
                                                        "base-cache-directory", folder, nullptr);
        // Any question about the store makes it; WebKit otherwise makes it on first use.
        (void)webkit_website_data_manager_get_itp_enabled(manager);
        return manager;
    }();
    (void)holder;
}

// WebKit takes the pages' languages (Accept-Language, navigator.languages) from the locale, and
// gives "en-US" for the C and POSIX locales but "C" for C.UTF-8, the locale CI containers
// often set, which no browser sends. Any locale that names no language gets what the plain C
// locale gets.
constexpr const char* kLanguagesOfNoLocale[] = {"en-US", nullptr};

bool localeNamesNoLanguage() {
    const char* locale = std::setlocale(LC_CTYPE, nullptr);
    std::string_view name = locale ? locale : "";
    name = name.substr(0, name.find_first_of(".@"));
    return name.empty() || name == "C" || name == "POSIX";
}

// The folder of the helper's web-process module: in the running program's own folder, never
// one that the environment or the working directory names.
const std::string& webProcessModuleFolder() {
    static const std::string folder = [] {
        const std::string program = executableFolder();
        return program.empty() ? program : program + "/" + kWebProcessModuleFolder;
    }();
    return folder;
}

}  // namespace

bool hasGpuRenderNode() {
    g_autoptr(GDir) devices = g_dir_open(kRenderNodeFolder, 0, nullptr);
    if (!devices) return false;
    bool found = false;
    while (const char* name = g_dir_read_name(devices))
        found = found || g_str_has_prefix(name, kRenderNodePrefix);
    return found;
}

WebKitSettings* newSpoofSettings() {
    WebKitSettings* settings = webkit_settings_new();
    // "Inspect Element" in the page's menu, and the inspector (see browser_window.h).
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    static const bool gpu = hasGpuRenderNode();
    if (!gpu)
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return settings;
}

WebKitWebContext* newSpoofContext(NetworkProcesses network) {
    if (network == NetworkProcesses::Shared) keepSharedNetworkProcess();
    // Ephemeral: no disk cache, so every spoof really reaches the server (a cached page would
    // never carry the referrer there), and nothing of the visit is kept afterwards.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_sandbox_enabled(context, kSandboxed);
    // A check's view is kept for later pages (see check_views.h): no page of it is kept in
    // memory for back and forward, and each page's own requests reach its server.
    if (network == NetworkProcesses::OnePerContext)
        webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    refuseDownloads(context);
    if (localeNamesNoLanguage())
        webkit_web_context_set_preferred_languages(context, kLanguagesOfNoLocale);
    // Before its web process starts. The sandbox lets the web process read that folder.
    if (!webProcessModuleFolder().empty())
        webkit_web_context_set_web_extensions_directory(context, webProcessModuleFolder().c_str());
    // An untrusted certificate fails the load (see error_page.h); said here, not left to the
    // default.
    webkit_website_data_manager_set_tls_errors_policy(
        webkit_web_context_get_website_data_manager(context), WEBKIT_TLS_ERRORS_POLICY_FAIL);
    trustTestCertificate(context);
    return context;
}

}  // namespace quillo
