// Any answer to CheckSpoof, as QtDBus hands it over from a real connection: a record whose every
// value may be of any type (an array where a text is expected, a number for a flag, hops that
// are no dictionaries...), from the input's bytes read as an a{sv}. recordOf takes a key only
// when its value has the type the helper sends it as, and leaves it unknown otherwise. And a
// record as the helper writes it (recordVariant) reads back as it was, its texts made UTF-8.
//
// The helper's side is a GDBus server in a thread of its own that answers every call with the
// body the input gave; Quillo's side calls it on a QtDBus peer connection, as SpoofChecker does.
#include <gio/gio.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "browse/check_answer.h"
#include "browse/helper_bus.h"
#include "browse/quillo_browser/record_variant.h"
#include "tests/fuzz/record_input.h"

using namespace quillo;

namespace {

// Answers every method call on a connection to it with the body last given.
class Answerer {
public:
    Answerer() {
        thread_ = std::thread([this] { run(); });
        std::unique_lock<std::mutex> lock(mutex_);
        started_.wait(lock, [this] { return !address_.empty(); });
    }

    QString address() {
        std::lock_guard<std::mutex> lock(mutex_);
        return QString::fromStdString(address_);
    }

    // `body`: a (a{sv}ay), not floating.
    void answerWith(GVariant* body) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (body_) g_variant_unref(body_);
        body_ = g_variant_ref(body);
    }

private:
    void run() {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        g_autofree char* guid = g_dbus_generate_guid();
        g_autofree char* folder = g_dir_make_tmp("quillo-answer-XXXXXX", nullptr);
        const std::string listen = std::string("unix:dir=") + folder;
        GDBusServer* server = g_dbus_server_new_sync(
            listen.c_str(), G_DBUS_SERVER_FLAGS_AUTHENTICATION_REQUIRE_SAME_USER, guid, nullptr,
            nullptr, nullptr);
        if (!server) std::abort();
        g_signal_connect(server, "new-connection", G_CALLBACK(onNewConnection), this);
        g_dbus_server_start(server);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            address_ = g_dbus_server_get_client_address(server);
        }
        started_.notify_all();
        GMainLoop* loop = g_main_loop_new(context, FALSE);
        g_main_loop_run(loop);
    }

    static gboolean onNewConnection(GDBusServer*, GDBusConnection* connection, gpointer self) {
        g_object_ref(connection);
        g_dbus_connection_add_filter(connection, answer, self, nullptr);
        return TRUE;
    }

    // In GDBus's worker thread.
    static GDBusMessage* answer(GDBusConnection* connection, GDBusMessage* message,
                                gboolean incoming, gpointer data) {
        if (!incoming ||
            g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
            return message;
        auto* self = static_cast<Answerer*>(data);
        g_autoptr(GDBusMessage) reply = g_dbus_message_new_method_reply(message);
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            g_dbus_message_set_body(reply, self->body_);
        }
        g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                       nullptr);
        g_object_unref(message);
        return nullptr;
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable started_;
    std::string address_;
    GVariant* body_ = nullptr;
};

// The record in the answer to a call on a peer connection to `address`, as SpoofChecker reads
// it; none when the call failed (a connection that a message broke is made again).
std::optional<SpoofRecord> askedRecord(const QString& address) {
    static int connections = 0;
    static QDBusConnection connection = QDBusConnection::connectToPeer(address, "answer-0");
    if (!connection.isConnected())
        connection =
            QDBusConnection::connectToPeer(address, QString("answer-%1").arg(++connections));
    QDBusMessage call = QDBusMessage::createMethodCall(QString(), kHelperObjectPath,
                                                       "org.quillo.Browser1", "CheckSpoof");
    call << QByteArray("http://a.example/") << QByteArray("https://r.example/") << 1000u;
    const QDBusPendingReply<QVariantMap, QByteArray> reply =
        connection.call(call, QDBus::Block, 120000);
    if (reply.isError()) return std::nullopt;
    return recordOf(reply.argumentAt<0>());
}

// A body that GDBus can send, or none.
GVariant* sendable(GVariant* report) {
    GVariant* body = g_variant_ref_sink(g_variant_new(
        "(@a{sv}@ay)", report, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1)));
    g_autoptr(GDBusMessage) message = g_dbus_message_new_signal("/a", "a.b", "c");
    g_dbus_message_set_body(message, body);
    gsize size = 0;
    g_autofree guchar* blob =
        g_dbus_message_to_blob(message, &size, G_DBUS_CAPABILITY_FLAGS_NONE, nullptr);
    if (blob) return body;
    g_variant_unref(body);
    return nullptr;
}

// What recordOf must read from `report`: each key where its value has the type the helper
// sends, none where it has another. A key given twice counts as its last (QVariantMap keeps
// that one).
class Expected {
public:
    explicit Expected(GVariant* dictionary) {
        GVariantIter iter;
        g_variant_iter_init(&iter, dictionary);
        const char* key = nullptr;
        GVariant* value = nullptr;
        while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) values_[key] = value;
    }
    ~Expected() {
        for (const auto& [key, value] : values_) g_variant_unref(value);
    }

    GVariant* of(const char* key, const char* type) const {
        const auto found = values_.find(key);
        return found != values_.end() && g_variant_is_of_type(found->second, G_VARIANT_TYPE(type))
                   ? found->second
                   : nullptr;
    }
    std::optional<std::string> text(const char* key) const {
        GVariant* value = of(key, "s");
        return value ? std::optional<std::string>(g_variant_get_string(value, nullptr))
                     : std::nullopt;
    }
    std::optional<unsigned> number(const char* key) const {
        GVariant* value = of(key, "u");
        return value ? std::optional<unsigned>(g_variant_get_uint32(value)) : std::nullopt;
    }
    std::optional<bool> flag(const char* key) const {
        GVariant* value = of(key, "b");
        return value ? std::optional<bool>(g_variant_get_boolean(value)) : std::nullopt;
    }

private:
    std::map<std::string, GVariant*> values_;
};

SpoofRecord expectedRecord(GVariant* report) {
    namespace key = record_key;
    const Expected expected(report);
    SpoofRecord record;
    if (GVariant* hops = expected.of(key::kHops, "aa{sv}")) {
        for (gsize i = 0; i < g_variant_n_children(hops); ++i) {
            g_autoptr(GVariant) each = g_variant_get_child_value(hops, i);
            const Expected hop(each);
            SpoofHop read;
            read.method = hop.text(key::kMethod).value_or("");
            read.address = hop.text(key::kAddress).value_or("");
            read.status = hop.number(key::kStatus);
            if (GVariant* referer = hop.of(key::kReferer, "ay")) {
                gsize length = 0;
                const auto* bytes = static_cast<const char*>(
                    g_variant_get_fixed_array(referer, &length, sizeof(char)));
                read.referer = std::string(bytes ? bytes : "", length);
            }
            read.fetchSite = hop.text(key::kFetchSite);
            read.referrerPolicy = hop.text(key::kReferrerPolicy);
            record.hops.push_back(std::move(read));
        }
    }
    record.finalAddress = expected.text(key::kFinalAddress);
    record.status = expected.number(key::kStatus);
    record.documentReferrer = expected.text(key::kDocumentReferrer);
    record.referrerMatches = expected.flag(key::kReferrerMatches);
    record.title = expected.text(key::kTitle);
    record.visibleText = expected.text(key::kVisibleText);
    if (GVariant* names = expected.of(key::kCookieNames, "as")) {
        g_autofree const char** each = g_variant_get_strv(names, nullptr);
        record.cookieNames.emplace();
        for (const char** name = each; *name; ++name) record.cookieNames->push_back(*name);
    }
    record.error = expected.text(key::kError);
    record.timedOut = expected.flag(key::kTimedOut).value_or(false);
    return record;
}

bool sameHop(const SpoofHop& a, const SpoofHop& b) {
    return a.method == b.method && a.address == b.address && a.referer == b.referer &&
           a.status == b.status && a.referrerPolicy == b.referrerPolicy &&
           a.redirected == b.redirected && a.fetchSite == b.fetchSite;
}

bool sameRecord(const SpoofRecord& a, const SpoofRecord& b) {
    if (a.hops.size() != b.hops.size()) return false;
    for (size_t i = 0; i < a.hops.size(); ++i)
        if (!sameHop(a.hops[i], b.hops[i])) return false;
    return a.finalAddress == b.finalAddress && a.status == b.status &&
           a.documentReferrer == b.documentReferrer && a.referrerMatches == b.referrerMatches &&
           a.title == b.title && a.visibleText == b.visibleText && a.cookieNames == b.cookieNames &&
           a.error == b.error && a.timedOut == b.timedOut;
}

// A text as a D-Bus string carries it: UTF-8, up to its first NUL.
std::string carried(const std::string& text) {
    g_autofree char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    return valid;
}
std::optional<std::string> carried(const std::optional<std::string>& text) {
    return text ? std::optional<std::string>(carried(*text)) : std::nullopt;
}

// The record as it reads back from the helper's answer.
SpoofRecord carried(SpoofRecord record) {
    for (SpoofHop& hop : record.hops) {
        hop.method = carried(hop.method);
        hop.address = carried(hop.address);
        hop.fetchSite = carried(hop.fetchSite);
        hop.referrerPolicy = carried(hop.referrerPolicy);
        hop.redirected = false;  // not in the answer: its status tells
    }
    record.finalAddress = carried(record.finalAddress);
    record.documentReferrer = carried(record.documentReferrer);
    record.title = carried(record.title);
    record.visibleText = carried(record.visibleText);
    if (record.cookieNames)
        for (std::string& name : *record.cookieNames) name = carried(name);
    record.error = carried(record.error);
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "check_answer_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;
    static Answerer* answerer = new Answerer;

    quillo::fuzz::FuzzInput input(data, size);
    if (input.flag()) {
        // A record as the helper writes it.
        quillo::fuzz::RecordInput read(input, false);
        const SpoofRecord record = read.record();
        g_autoptr(GVariant) body = sendable(recordVariant(record));
        if (!body) std::abort();
        answerer->answerWith(body);
        const std::optional<SpoofRecord> answered = askedRecord(answerer->address());
        if (!answered || !sameRecord(*answered, carried(record))) std::abort();
        return 0;
    }
    // Any a{sv}.
    const std::string bytes = input.rest();
    g_autoptr(GBytes) serialised = g_bytes_new(bytes.data(), bytes.size());
    g_autoptr(GVariant) untrusted =
        g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE_VARDICT, serialised, FALSE));
    g_autoptr(GVariant) report = g_variant_get_normal_form(untrusted);
    g_autoptr(GVariant) body = sendable(report);
    if (!body) return 0;
    answerer->answerWith(body);
    const std::optional<SpoofRecord> answered = askedRecord(answerer->address());
    if (answered && !sameRecord(*answered, expectedRecord(report))) std::abort();
    return 0;
}
