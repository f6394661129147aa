// The desktop the client's window would open on: X11 with its window manager, or a Wayland
// compositor, each named.
#include "readiness/checks.h"

#include <QDir>
#include <QFile>

#include <xcb/xcb.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace veltra::readiness {

namespace {

const QString kName = QStringLiteral("desktop");

xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<QByteArray> property(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 256), nullptr), &std::free);
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// The window manager that announces itself the EWMH way, as every current one does.
std::optional<QString> windowManagerName(xcb_connection_t *c, xcb_window_t root) {
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const auto child = property(c, root, check, XCB_ATOM_WINDOW);
    if (!child || child->size() < int(sizeof(xcb_window_t))) return std::nullopt;
    xcb_window_t wm = 0;
    std::memcpy(&wm, child->constData(), sizeof wm);
    const auto name = property(c, wm, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"));
    return name ? QString::fromUtf8(*name) : QStringLiteral("(no name)");
}

CheckLine x11Line(const QString &display) {
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(c, &xcb_disconnect);
    if (xcb_connection_has_error(c))
        return CheckLine::problem(kName, QStringLiteral("X11 display %1 does not answer").arg(display),
                                  QStringLiteral("Start the desktop, or set DISPLAY to the student's display"));
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    const auto wm = windowManagerName(c, it.data->root);
    CheckLine line =
        wm ? CheckLine::ok(kName, QStringLiteral("X11 (%1), window manager %2").arg(display, *wm))
           : CheckLine::warning(kName, QStringLiteral("X11 (%1) without a window manager").arg(display),
                                QStringLiteral("Start the desktop's window manager: the exam window needs one "
                                               "to be kept in front"));
    line.details["platform"] = "x11";
    line.details["display"] = display.toStdString();
    line.details["window_manager"] = wm ? nlohmann::ordered_json(wm->toStdString()) : nlohmann::ordered_json(nullptr);
    return line;
}

CheckLine waylandLine(const QString &display) {
    const QString path =
        QDir::isAbsolutePath(display) ? display : QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(display);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::strncpy(address.sun_path, encoded.constData(), sizeof(address.sun_path) - 1);
    ucred peer{};
    socklen_t length = sizeof peer;
    QString failure;
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        failure = QString::fromLocal8Bit(std::strerror(errno));
    else if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) peer.pid = 0;
    if (fd >= 0) ::close(fd);
    if (!failure.isEmpty())
        return CheckLine::problem(kName, QStringLiteral("Wayland display %1 does not answer: %2").arg(path, failure),
                                  QStringLiteral("Start the desktop, or set WAYLAND_DISPLAY to the student's display"));
    const QString compositor = peer.pid > 0 ? processName(peer.pid) : QString();
    CheckLine line = CheckLine::ok(kName, compositor.isEmpty()
                                              ? QStringLiteral("Wayland (%1)").arg(display)
                                              : QStringLiteral("Wayland (%1), compositor %2").arg(display, compositor));
    line.details["platform"] = "wayland";
    line.details["display"] = display.toStdString();
    line.details["compositor"] =
        compositor.isEmpty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(compositor.toStdString());
    return line;
}

}  // namespace

CheckLine desktopLine() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(u';', 0, 0).section(u':', 0, 0).trimmed();
    const QString x11 = qEnvironmentVariable("DISPLAY");
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    const bool waylandSession = qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland");
    // The platform Qt would choose for the client's window.
    if (platform.startsWith(QStringLiteral("wayland")) ||
        (platform.isEmpty() && !wayland.isEmpty() && (waylandSession || x11.isEmpty())))
        return waylandLine(wayland.isEmpty() ? QStringLiteral("wayland-0") : wayland);
    if ((platform == QStringLiteral("xcb") || platform.isEmpty()) && !x11.isEmpty()) return x11Line(x11);
    if (!platform.isEmpty() && platform != QStringLiteral("xcb"))
        return CheckLine::warning(
            kName, QStringLiteral("QT_QPA_PLATFORM=%1: the client would show its window on no desktop").arg(platform),
            QStringLiteral("Unset QT_QPA_PLATFORM in the students' sessions"));
    return CheckLine::warning(
        kName, QStringLiteral("not checked: no desktop in this session (neither DISPLAY nor WAYLAND_DISPLAY is set)"),
        QStringLiteral("Run the check in the student's desktop session (for example with DISPLAY=:0) "
                       "to see the desktop"));
}

}  // namespace veltra::readiness
