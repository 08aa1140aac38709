/*
 * Builds the helper's CheckSpoof D-Bus call, waits for its answer and turns the reply into a
 * CheckReport that a test can compare field by field. The call carries the target and the header
 * block as byte arrays and the check's bound as an unsigned. The blocking wait is twice that bound
 * plus a fixed slack. A reply that is not a two-argument answer fills only callError; otherwise
 * the first argument, a string-keyed map, fills the report and the second is kept as the PNG
 * bytes. Keys the map lacks stay empty optionals rather than defaulted values.
 */
#include "tests/browse/spoof_check_client.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QVariantMap>

#include "browse/helper_bus.h"

namespace quillo::test {
namespace {

// The check's own bound, then as long again for its snapshot, and room for a busy machine.
constexpr int kAnswerSlackMs = 60000;

// An absent key gives nullopt, so a missing field stays distinct from an empty string.
std::optional<std::string> textOf(const QVariantMap& map, const char* key) {
    if (!map.contains(key)) return std::nullopt;
    return map.value(key).toString().toStdString();
}

// Reads the value as raw bytes rather than as text, so a Referer holding bytes outside UTF-8 comes
// back as the helper sent it.
std::optional<std::string> bytesOf(const QVariantMap& map, const char* key) {
    if (!map.contains(key)) return std::nullopt;
    return map.value(key).toByteArray().toStdString();
}

// QVariant::toUInt gives 0 for a value it cannot convert, so only an absent key, not a bad value,
// yields nullopt.
std::optional<unsigned> numberOf(const QVariantMap& map, const char* key) {
    if (!map.contains(key)) return std::nullopt;
    return map.value(key).toUInt();
}

std::vector<CheckedHop> hopsOf(const QVariant& value) {
    std::vector<CheckedHop> hops;
    const QDBusArgument list = value.value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QVariantMap hop;
        list >> hop;
        hops.push_back({textOf(hop, "method").value_or("<none>"),
                        textOf(hop, "address").value_or("<none>"), numberOf(hop, "status"),
                        bytesOf(hop, "referer"), textOf(hop, "referrer_policy")});
    }
    list.endArray();
    return hops;
}

}  // namespace

// Arguments go in the order the helper's method reads them: target bytes, header bytes, then the
// bound in milliseconds as a D-Bus uint.
QDBusMessage checkSpoofCall(const QString& service, const std::string& target,
                            const std::string& headers, unsigned timeoutMs) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, kHelperObjectPath, kHelperInterface,
                                                       kCheckSpoofMethod);
    call << QByteArray::fromStdString(target) << QByteArray::fromStdString(headers)
         << static_cast<uint>(timeoutMs);
    return call;
}

int checkAnswerWaitMs(unsigned timeoutMs) {
    // For example, a 2000 ms bound waits 2 * 2000 + 60000 = 64000 ms.
    return static_cast<int>(2 * timeoutMs) + kAnswerSlackMs;
}

CheckReport checkReportOf(const QDBusMessage& reply) {
    CheckReport report;
    // This covers an error reply and any answer with another argument count. When the reply
    // carries no error text, "no answer" stands in, so callError is never empty on this path and
    // empty always means answered.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        report.callError = reply.errorMessage().toStdString();
        if (report.callError.empty()) report.callError = "no answer";
        return report;
    }
    // The map arrives wrapped as a QDBusArgument, and qdbus_cast demarshals it.
    const QVariantMap map = qdbus_cast<QVariantMap>(reply.arguments().at(0));
    if (map.contains("hops")) report.hops = hopsOf(map.value("hops"));
    report.finalAddress = textOf(map, "final_address");
    report.status = numberOf(map, "status");
    report.documentReferrer = textOf(map, "document_referrer");
    report.title = textOf(map, "title");
    report.error = textOf(map, "error");
    // A missing timed_out key reads as false.
    report.timedOut = map.value("timed_out").toBool();
    // The second argument holds the snapshot's bytes; a value that is not a byte array gives an
    // empty QByteArray.
    report.png = reply.arguments().at(1).toByteArray();
    return report;
}

CheckReport callCheckSpoof(const QDBusConnection& connection, const QString& service,
                           const std::string& target, const std::string& headers,
                           unsigned timeoutMs) {
    // QDBus::Block waits for the reply without entering the event loop, for at most
    // checkAnswerWaitMs.
    return checkReportOf(connection.call(checkSpoofCall(service, target, headers, timeoutMs),
                                         QDBus::Block, checkAnswerWaitMs(timeoutMs)));
}

}  // namespace quillo::test
