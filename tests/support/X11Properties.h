#pragma once

// Window properties as another client of the display reads them, each over a connection of
// its own (tests check what the window manager and other clients see).

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace vx::test {

inline uint32_t x11Atom(const char* name)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const uint32_t value = atom ? atom->atom : 0;
    std::free(atom);
    xcb_disconnect(c);
    return value;
}

// A property of 32-bit words; empty when absent or of another format.
inline std::vector<uint32_t> x11Words(uint32_t window, const char* property)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::vector<uint32_t> words;
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(property)), property), nullptr);
    if (atom) {
        auto* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            words.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        std::free(atom);
    }
    xcb_disconnect(c);
    return words;
}

// Whether the words hold the atom of every name.
inline bool x11HasAll(const std::vector<uint32_t>& words, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (std::find(words.begin(), words.end(), x11Atom(name)) == words.end())
            return false;
    return true;
}

} // namespace vx::test
