/*
 * Rewrites a window's WM_HINTS so that it asks to start in the normal state. The property is read,
 * two of its fields are changed and the whole is written back, which keeps the other hints. It
 * matters before the window is mapped, when a window manager looks at the initial state.
 */
#include "app/window/X11StartState.h"

#include "app/tray/XcbConnection.h"

#include <QWindow>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace vantrope {

namespace {

// WM_HINTS as ICCCM lays it out: flags, input, initial_state, then icon and group fields.
constexpr std::uint32_t kStateHint = 1u << 1;
constexpr std::uint32_t kNormalState = 1;
constexpr std::size_t kHintsLength = 9;

} // namespace

void clearStartMinimized(QWindow* window)
{
    xcb_connection_t* connection = xcbConnection();
    // Without a handle there is no native window yet, and winId() would create one as a side
    // effect.
    if (!connection || !window || !window->handle())
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, id, XCB_ATOM_WM_HINTS,
                                                XCB_ATOM_WM_HINTS, 0, kHintsLength),
                               nullptr),
        &std::free);
    std::array<std::uint32_t, kHintsLength> hints{};
    // A missing or differently formatted property leaves all fields zero. A short one fills only
    // the front: 32 bytes give 8 values and the ninth stays 0.
    if (reply && reply->format == 32) {
        const auto length =
            std::min<std::size_t>(xcb_get_property_value_length(reply.get()) / 4, kHintsLength);
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        std::copy(values, values + length, hints.begin());
    }
    if ((hints[0] & kStateHint) && hints[2] == kNormalState)
        return;
    hints[0] |= kStateHint;
    hints[2] = kNormalState;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS,
                        32, kHintsLength, hints.data());
    // xcb buffers requests, so the change is pushed out now instead of waiting for later traffic.
    xcb_flush(connection);
}

} // namespace vantrope
