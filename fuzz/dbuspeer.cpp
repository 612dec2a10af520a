// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/dbuspeer.h"

#include "fuzz/fuzzsupport.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusPendingCall>
#include <QFile>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

// D-Bus wire constants.
constexpr char methodCallType = 1;
// Header byte 1 holds the message type; the header field codes for the reply serial and the
// signature follow.
constexpr char methodReturnType = 2;
constexpr char noReplyExpectedFlag = 1;
constexpr char replySerialField = 5;
constexpr char signatureField = 8;
// The wire stores a signature's length in one byte; splitInput cuts to this so the length byte in
// replyMessage cannot wrap.
constexpr size_t maxSignatureLength = 255;

// Puts four bytes starting at at into one value, most significant first: in order for big-endian,
// reversed otherwise. For example, little-endian "\x10\0\0\0" gives 16. The caller must supply at
// least at+4 bytes.
quint32 readUint32(const std::string &bytes, size_t at, bool bigEndian)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i) {
        const quint32 byte = quint8(bytes[at + size_t(bigEndian ? i : 3 - i)]);
        value = (value << 8) | byte;
    }
    return value;
}

// Always little-endian, matching the 'l' endianness byte that replyMessage writes.
void appendUint32(QByteArray &bytes, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

// Zero-pads to a multiple of alignment; each header field and the body start on an 8-byte
// boundary.
void padTo(QByteArray &bytes, int alignment)
{
    while (bytes.size() % alignment != 0)
        bytes.append('\0');
}

// A little-endian method return for replySerial with the signature and body
// as given; whether they fit together is for the receiver to find out.
QByteArray replyMessage(quint32 serial, quint32 replySerial, const QByteArray &signature, const QByteArray &body)
{
    // Each header field is a code byte followed by a variant: a one-character signature
    // ("\x01u\0") and then the value.
    QByteArray fields;
    fields.append(replySerialField);
    fields.append("\x01u\0", 3);
    appendUint32(fields, replySerial);
    // The signature field is present only when the signature is non-empty. Its padding is relative
    // to the start of fields, which sits at offset 16 of the message, so the alignment still holds
    // there.
    if (!signature.isEmpty()) {
        padTo(fields, 8);
        fields.append(signatureField);
        fields.append("\x01g\0", 3);
        fields.append(char(signature.size()));
        fields.append(signature);
        fields.append('\0');
    }

    // Fixed header: 'l', the type, flags 0, protocol version 1, then the body length, serial and
    // field array length. The padding added before the body counts in neither length.
    QByteArray message;
    message.append('l');
    message.append(methodReturnType);
    message.append('\0');
    message.append('\1');
    appendUint32(message, quint32(body.size()));
    appendUint32(message, serial);
    appendUint32(message, quint32(fields.size()));
    message.append(fields);
    padTo(message, 8);
    message.append(body);
    return message;
}

// One accepted client socket, read through a buffer: the authentication
// lines and the first message may come in one read.
class Stream
{
public:
    explicit Stream(int fd)
        : m_fd(fd)
    {
    }

    // Returns the text before the first CRLF and keeps the rest buffered. It gives up once more
    // than 16384 bytes are buffered without a CRLF, or when the peer closes.
    bool readLine(std::string *line)
    {
        for (;;) {
            const size_t end = m_buffer.find("\r\n");
            if (end != std::string::npos) {
                *line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 2);
                return true;
            }
            if (m_buffer.size() > 16384 || !fill())
                return false;
        }
    }

    // Waits until count bytes have arrived; extra bytes stay buffered, so a message sent in the
    // same read as BEGIN is not lost.
    bool readExactly(size_t count, std::string *bytes)
    {
        while (m_buffer.size() < count) {
            if (!fill())
                return false;
        }
        *bytes = m_buffer.substr(0, count);
        m_buffer.erase(0, count);
        return true;
    }

    bool write(const char *data, size_t size)
    {
        while (size > 0) {
            // With MSG_NOSIGNAL a closed client makes send fail instead of raising SIGPIPE, so
            // serve() moves on to the next client.
            const ssize_t written = ::send(m_fd, data, size, MSG_NOSIGNAL);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            size -= size_t(written);
        }
        return true;
    }

    bool write(const std::string &text) { return write(text.data(), text.size()); }

private:
    bool fill()
    {
        char chunk[65536];
        for (;;) {
            // One successful read per call; end of stream and any error other than EINTR both give
            // false.
            const ssize_t count = ::read(m_fd, chunk, sizeof chunk);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            m_buffer.append(chunk, size_t(count));
            return true;
        }
    }

    int m_fd;
    std::string m_buffer;
};

} // namespace

// Listens on a socket in the fuzz scratch folder and serves one client at a
// time on a thread of its own, for the life of the process.
class DBusPeer::Server
{
public:
    Server()
    {
        const QByteArray path = QFile::encodeName(FuzzSupport::filePath(QStringLiteral("peer-socket")));
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // The zero-initialised address supplies sun_path's terminating nul, so a path that fills
        // sun_path completely is refused.
        if (size_t(path.size()) >= sizeof address.sun_path)
            FuzzSupport::fail("socket path too long:", QString::fromLocal8Bit(path));
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ::unlink(path.constData());
        // Clients are served one at a time, so later connections wait in the backlog of 4.
        m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listenFd, 4) != 0)
            FuzzSupport::fail("cannot listen on", QString::fromLocal8Bit(path));
        // Written in the "unix:path=" form that connectToPeer takes.
        m_address = QStringLiteral("unix:path=") + QString::fromLocal8Bit(path);
        // The detached thread keeps using this, so the Server must live as long as the process;
        // instance() never deletes it.
        std::thread([this] { serve(); }).detach();
    }

    QString address() const { return m_address; }

    // Locked because answer() reads these fields on the server thread; each reply uses whatever
    // was set when answer() took the lock.
    void setReply(const QByteArray &signature, const QByteArray &body)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_signature = signature;
        m_body = body;
    }

private:
    void serve()
    {
        for (;;) {
            // Blocking accept: the next client is taken only after the current one is done.
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                FuzzSupport::fail("accept failed:", QString::fromLocal8Bit(std::strerror(errno)));
            }
            Stream stream(fd);
            if (authenticate(stream)) {
                // Answers messages until the stream fails or closes. Then the fd is closed and the
                // loop waits for the reconnect that call() makes.
                while (answer(stream)) { }
            }
            ::close(fd);
        }
    }

    // The server half of the SASL exchange: any AUTH is accepted, passing
    // file descriptors is declined.
    static bool authenticate(Stream &stream)
    {
        // A client sends a single nul byte before the first authentication line; anything else
        // ends the exchange.
        std::string line;
        if (!stream.readExactly(1, &line) || line[0] != '\0')
            return false;
        while (stream.readLine(&line)) {
            bool ok = true;
            // Any AUTH mechanism gets the fixed OK line. Every other command except BEGIN, such as
            // a request to pass file descriptors, gets ERROR.
            if (line.rfind("AUTH ", 0) == 0)
                ok = stream.write("OK 0123456789abcdef0123456789abcdef\r\n");
            else if (line == "BEGIN")
                return true;
            else
                ok = stream.write("ERROR\r\n");
            if (!ok)
                return false;
        }
        // The client closed, or sent an over-long line, before BEGIN.
        return false;
    }

    // Reads one message and answers it when it is a call that wants a reply.
    bool answer(Stream &stream)
    {
        // The fixed 16-byte part: endianness, type, flags, version, then the body length, serial
        // and field array length.
        std::string header;
        if (!stream.readExactly(16, &header))
            return false;
        const bool bigEndian = header[0] == 'B';
        const quint32 bodyLength = readUint32(header, 4, bigEndian);
        const quint32 serial = readUint32(header, 8, bigEndian);
        const quint32 fieldsLength = readUint32(header, 12, bigEndian);
        // A length above 1 << 26 ends the connection instead of buffering it.
        if (bodyLength > (1u << 26) || fieldsLength > (1u << 26))
            return false;
        // The field array follows the 16-byte header and is padded to 8 before the body. With
        // fieldsLength 53, 16+53=69 rounds up to 72, so rest is 56 + bodyLength.
        const size_t rest = ((16 + size_t(fieldsLength) + 7) / 8) * 8 - 16 + bodyLength;
        std::string ignored;
        if (!stream.readExactly(rest, &ignored))
            return false;
        // Returns, errors, signals and calls flagged no-reply are read and dropped, and the
        // connection stays open.
        if (header[1] != methodCallType || (header[2] & noReplyExpectedFlag))
            return true;

        QByteArray reply;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // The serial comes from this server's own counter, raised under the lock. replySerial
            // echoes the call's serial so the client can match the reply.
            reply = replyMessage(++m_serial, serial, m_signature, m_body);
        }
        return stream.write(reply.constData(), size_t(reply.size()));
    }

    int m_listenFd = -1;
    QString m_address;
    std::mutex m_mutex;
    QByteArray m_signature;
    QByteArray m_body;
    quint32 m_serial = 0;
};

DBusPeer &DBusPeer::instance()
{
    // Never destroyed: the server thread runs until the process ends.
    static DBusPeer *peer = new DBusPeer;
    return *peer;
}

DBusPeer::DBusPeer()
    : m_server(new Server)
{
    // m_server was built in the initializer list, so the socket is already listening when the
    // client connects.
    connectClient();
}

void DBusPeer::connectClient()
{
    // Qt hands back an existing connection for a name already in use, so the old one is dropped
    // and a numbered new name forces a fresh connection.
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromPeer(m_connectionName);
    m_connectionName = QStringLiteral("fuzz-peer-%1").arg(++m_connections);
    const QDBusConnection connection = QDBusConnection::connectToPeer(m_server->address(), m_connectionName);
    if (!connection.isConnected())
        FuzzSupport::fail("cannot connect to our own peer:", connection.lastError().message());
}

QDBusMessage DBusPeer::call(const QString &path, const QString &interface, const QString &method,
                            const QByteArray &signature, const QByteArray &body)
{
    // A reply the client rejects can close the connection; the next call reconnects first.
    if (!QDBusConnection(m_connectionName).isConnected())
        connectClient();
    // Set before sending, so the reply to this call carries this input's signature and body.
    m_server->setReply(signature, body);
    // Empty service name: a peer-to-peer connection has no bus to route by name.
    const QDBusMessage message = QDBusMessage::createMethodCall(QString(), path, interface, method);
    // 5000 ms timeout; waitForFinished blocks this thread while the server thread answers.
    QDBusPendingCall pending = QDBusConnection(m_connectionName).asyncCall(message, 5000);
    pending.waitForFinished();
    // Holds the decoded reply, or an error message when Qt rejects the bytes or the timeout
    // passes.
    return pending.reply();
}

void DBusPeer::splitInput(const QByteArray &input, QByteArray *signature, QByteArray *body)
{
    // The signature runs up to the first nul and the body follows it; "s\0xyz" gives "s" and
    // "xyz". Without a nul the whole input is the signature and the body is empty.
    const int end = input.indexOf('\0');
    *signature = (end < 0 ? input : input.left(end)).left(int(maxSignatureLength));
    *body = end < 0 ? QByteArray() : input.mid(end + 1);
}

QByteArray DBusPeer::joinInput(const QByteArray &signature, const QByteArray &body)
{
    // Reverses splitInput for a signature with no nul of at most 255 bytes: joinInput("i", b)
    // splits back into "i" and b.
    return signature + '\0' + body;
}
