#pragma once

// The X connection of the running Qt application and the window tree, for the tests that check
// what the preview does on an X server.

#include <QGuiApplication>

#include <cstdlib>
#include <xcb/xcb.h>

namespace dav::test {

inline xcb_connection_t* Connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

inline xcb_window_t ParentOf(xcb_window_t window)
{
    xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(Connection(), xcb_query_tree(Connection(), window), nullptr);
    if (tree == nullptr) {
        return XCB_WINDOW_NONE;
    }
    const xcb_window_t parent = tree->parent;
    std::free(tree);
    return parent;
}

} // namespace dav::test
