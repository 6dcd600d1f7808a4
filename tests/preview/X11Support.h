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

// A mapped top-level window with a white background, as an engine's window to embed into.
inline xcb_window_t CreateForeignWindow(int x, int y, int width, int height)
{
    xcb_connection_t* c = Connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel};
    xcb_create_window(
            c,
            XCB_COPY_FROM_PARENT,
            window,
            screen->root,
            static_cast<int16_t>(x),
            static_cast<int16_t>(y),
            static_cast<uint16_t>(width),
            static_cast<uint16_t>(height),
            0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT,
            screen->root_visual,
            XCB_CW_BACK_PIXEL,
            values);
    xcb_map_window(c, window);
    xcb_flush(c);
    return window;
}

inline xcb_window_t RootWindow()
{
    return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
}

} // namespace dav::test
