#include "GioSessionBus.h"

// No Qt here: GLib's headers use names that Qt defines as macros.
#include <gio/gio.h>

void keepProcessWhenGioSessionBusCloses()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return;
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
}
