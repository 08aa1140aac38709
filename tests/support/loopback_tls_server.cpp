/*
 * Makes a self-signed loopback certificate with GnuTLS and runs an HTTPS test server that uses it.
 * The constructor loads the identity into shared credentials, opens the listener and wake pipe,
 * and starts acceptConnections. That thread starts one serve thread for each accepted socket and
 * records its descriptor in open_ under mutex_. Each serve thread does the handshake, reads one
 * request head, answers it from routes_, logs the head and closes. The destructor stops the
 * acceptor, shuts the open sockets down, joins the connection threads, and only then frees the
 * credentials they share.
 */
#include "tests/support/loopback_tls_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <stdexcept>

namespace quillo::test {
namespace {

// Serves as the certificate's names and in url, so the name a client checks matches the address it
// dials.
constexpr char kHost[] = "127.0.0.1";
constexpr size_t kMaxHeadBytes = 1024 * 1024;
// Bounds a connection that never sends: the thread gives up on it.
constexpr int kConnectionWaitSeconds = 30;

// GnuTLS reports failure with a negative code; its message is put into the exception text.
void check(int result, const char* what) {
    if (result < 0) throw std::runtime_error(std::string(what) + ": " + gnutls_strerror(result));
}

// The text of an exported datum, which it frees.
std::string takeText(gnutls_datum_t datum) {
    std::string text(reinterpret_cast<char*>(datum.data), datum.size);
    gnutls_free(datum.data);
    return text;
}

// The datum points into text without copying it, so text must outlive every use of the datum.
gnutls_datum_t datumOf(const std::string& text) {
    return {reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
            static_cast<unsigned>(text.size())};
}

}  // namespace

// Builds an ECDSA P-256 key and a version 3 certificate signed with that same key, then exports
// both as PEM.
LoopbackIdentity makeLoopbackIdentity() {
    gnutls_x509_privkey_t key;
    gnutls_x509_crt_t crt;
    check(gnutls_x509_privkey_init(&key), "privkey_init");
    check(gnutls_x509_crt_init(&crt), "crt_init");
    check(gnutls_x509_privkey_generate(key, GNUTLS_PK_ECDSA,
                                       GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0),
          "generate");
    const time_t now = std::time(nullptr);
    const unsigned char serial[] = {0x01, 0x5e, 0x11};
    in_addr loopback{};
    ::inet_pton(AF_INET, kHost, &loopback);
    check(gnutls_x509_crt_set_version(crt, 3), "version");
    check(gnutls_x509_crt_set_serial(crt, serial, sizeof serial), "serial");
    // now - 3600 and now + 86400 make it valid from an hour before this call until a day after it.
    check(gnutls_x509_crt_set_activation_time(crt, now - 3600), "activation");
    check(gnutls_x509_crt_set_expiration_time(crt, now + 86400), "expiration");
    check(
        gnutls_x509_crt_set_dn_by_oid(crt, GNUTLS_OID_X520_COMMON_NAME, 0, kHost, sizeof kHost - 1),
        "dn");
    // The address goes in as an IP subject alternative name, alongside the common name set above.
    check(gnutls_x509_crt_set_subject_alt_name(crt, GNUTLS_SAN_IPADDRESS, &loopback,
                                               sizeof loopback, GNUTLS_FSAN_SET),
          "san");
    // Marks the certificate as not a CA, limited to digital signatures and the TLS web server
    // purpose.
    check(gnutls_x509_crt_set_basic_constraints(crt, 0, -1), "constraints");
    check(gnutls_x509_crt_set_key_usage(crt, GNUTLS_KEY_DIGITAL_SIGNATURE), "usage");
    check(gnutls_x509_crt_set_key_purpose_oid(crt, GNUTLS_KP_TLS_WWW_SERVER, 0), "purpose");
    check(gnutls_x509_crt_set_key(crt, key), "set_key");
    // The certificate is its own issuer and is signed with its own key, so it is self-signed.
    check(gnutls_x509_crt_sign2(crt, crt, key, GNUTLS_DIG_SHA256, 0), "sign");
    gnutls_datum_t certificate{}, privateKey{};
    check(gnutls_x509_crt_export2(crt, GNUTLS_X509_FMT_PEM, &certificate), "export");
    check(gnutls_x509_privkey_export2(key, GNUTLS_X509_FMT_PEM, &privateKey), "export");
    // takeText copies each exported PEM and frees the buffer GnuTLS allocated.
    LoopbackIdentity identity{takeText(certificate), takeText(privateKey)};
    gnutls_x509_crt_deinit(crt);
    gnutls_x509_privkey_deinit(key);
    return identity;
}

// Declared only by name in the header, so GnuTLS types stay out of it.
struct LoopbackTlsServer::Credentials {
    gnutls_certificate_credentials_t certificate;
};

LoopbackTlsServer::LoopbackTlsServer(const LoopbackIdentity& identity, std::string page)
    : routes_(std::move(page)), credentials_(new Credentials{}) {
    check(gnutls_certificate_allocate_credentials(&credentials_->certificate), "credentials");
    const gnutls_datum_t cert = datumOf(identity.certificatePem);
    const gnutls_datum_t key = datumOf(identity.keyPem);
    check(gnutls_certificate_set_x509_key_mem(credentials_->certificate, &cert, &key,
                                              GNUTLS_X509_FMT_PEM),
          "set_x509_key");
    listener_ = listenOnLoopback(port_);
    if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    acceptor_ = std::thread([this] { acceptConnections(); });
}

LoopbackTlsServer::~LoopbackTlsServer() {
    (void)!::write(wake_[1], "x", 1);
    // The acceptor is joined first, so no thread can be added to connections_ while they are
    // joined below.
    acceptor_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);  // wakes the threads blocked on them
    }
    // mutex_ is not held here, because each serve thread takes it to remove its descriptor before
    // it ends.
    for (std::thread& connection : connections_) connection.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::close(listener_);
    // Freed only after every serve thread has ended, since each session uses these credentials.
    gnutls_certificate_free_credentials(credentials_->certificate);
    delete credentials_;
}

std::string LoopbackTlsServer::url(const std::string& pathAndQuery) const {
    return std::string("https://") + kHost + ":" + std::to_string(port_) + pathAndQuery;
}

void LoopbackTlsServer::acceptConnections() {
    for (;;) {
        // As in the plain server, a byte on the pipe from the destructor ends this loop.
        pollfd watched[] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[0].revents) return;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is skipped, and the listener is polled again.
        if (fd < 0) continue;
        // SO_RCVTIMEO bounds each blocking receive on this socket to kConnectionWaitSeconds.
        const timeval wait{kConnectionWaitSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::lock_guard<std::mutex> lock(mutex_);
        // The descriptor joins open_ before its thread starts, under the lock that thread takes to
        // remove it, so std::find below always finds it.
        open_.push_back(fd);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void LoopbackTlsServer::serve(int fd) {
    gnutls_session_t session;
    // MSG_NOSIGNAL on every send: a browser that closes the connection first (as WebKit may
    // with one it opened ahead) is an error here, not a SIGPIPE that ends the test.
    gnutls_init(&session, GNUTLS_SERVER | GNUTLS_NO_SIGNAL);
    gnutls_set_default_priority(session);
    gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials_->certificate);
    gnutls_transport_set_int(session, fd);
    int result;
    // Non-fatal results such as GNUTLS_E_AGAIN repeat the handshake. A fatal one, such as a client
    // refusing the certificate, is counted in refused_.
    do {
        result = gnutls_handshake(session);
    } while (result < 0 && !gnutls_error_is_fatal(result));
    if (result < 0) {
        ++refused_;
    } else {
        std::string received;
        char buffer[4096];
        size_t end;
        // Reads until the head's blank line appears or more than 1 MiB has arrived. A closed
        // connection or an error also stops the loop, and then no answer is sent.
        while ((end = received.find("\r\n\r\n")) == std::string::npos &&
               received.size() <= kMaxHeadBytes) {
            const ssize_t n = gnutls_record_recv(session, buffer, sizeof buffer);
            if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
            if (n <= 0) break;
            received.append(buffer, static_cast<size_t>(n));
        }
        if (end != std::string::npos) {
            // end + 4 keeps the blank line in the recorded head, as the plain server does.
            std::string head = received.substr(0, end + 4);
            const std::string answer = routes_.answerTo(head);
            log_.record(std::move(head));
            // gnutls_record_send may take only part of the answer; the loop sends the rest and
            // gives up on an error.
            for (size_t done = 0; done < answer.size();) {
                const ssize_t n =
                    gnutls_record_send(session, answer.data() + done, answer.size() - done);
                if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            // GNUTLS_SHUT_WR sends the TLS close alert without waiting for the client's.
            gnutls_bye(session, GNUTLS_SHUT_WR);
        }
    }
    gnutls_deinit(session);
    std::lock_guard<std::mutex> lock(mutex_);
    // The descriptor leaves open_ before it is closed, so the destructor never shuts down a
    // descriptor number the system may already have reused.
    open_.erase(std::find(open_.begin(), open_.end(), fd));
    ::close(fd);
}

}  // namespace quillo::test
