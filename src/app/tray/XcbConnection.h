#pragma once

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace vantrope {

// Qt's own connection to the X server; null unless the program runs on Qt's xcb platform (the
// offscreen platform can answer to the X11 interface without a connection).
inline xcb_connection_t* xcbConnection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace vantrope
